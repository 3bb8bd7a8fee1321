#pragma once
// The diagnostic log: every line carries the frame number and the game time. It goes to stderr
// and, when set, to a file and to listeners (the trace). It is never shown to the player.

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dh {

enum class LogLevel { Info, Warning, Error };

const char* to_string(LogLevel level);

class Log {
public:
    struct Line {
        LogLevel level;
        std::uint64_t frame;
        double time;
        std::string text;
    };
    using Listener = std::function<void(const Line&)>;
    using Clock = std::function<std::pair<std::uint64_t, double>()>;

    void info(std::string_view text) { write(LogLevel::Info, text); }
    void warning(std::string_view text) { write(LogLevel::Warning, text); }
    void error(std::string_view text) { write(LogLevel::Error, text); }
    void write(LogLevel level, std::string_view text);

    /// Where frame numbers and times come from.
    void set_clock(Clock clock) { clock_ = std::move(clock); }
    void set_stderr(bool on) { to_stderr_ = on; }
    /// Also appends every line to a file; returns false when it cannot be opened.
    bool open_file(const std::string& path);
    void add_listener(Listener l) { listeners_.push_back(std::move(l)); }
    /// Keeps the last lines in memory (tests read them).
    const std::vector<Line>& lines() const { return lines_; }
    void clear_lines() { lines_.clear(); }
    void set_keep_lines(bool on) { keep_lines_ = on; }

    /// Formats a float as the game writes it in log lines ("0.9", "0.3", "1").
    static std::string format(float v);

private:
    Clock clock_;
    bool to_stderr_ = true;
    bool keep_lines_ = true;
    std::ofstream file_;
    std::vector<Listener> listeners_;
    std::vector<Line> lines_;
};

}  // namespace dh
