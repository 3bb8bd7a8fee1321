#pragma once
// The preference store: 32-bit integers and floats by string key, 0 when missing. It outlives
// scene loads and runs of the game. Writes reach the file at the end of the frame in which they
// were made, by an atomic replace; a corrupt file is kept aside and the store starts empty.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace dh {

class Log;

class Preferences {
public:
    /// A store kept in `file`; an empty path keeps it in memory only.
    explicit Preferences(std::filesystem::path file = {}, Log* log = nullptr);

    /// Switches to the store kept in `file`, reading it (a corrupt one is set aside with a
    /// warning); what was held in memory is dropped.
    void open(std::filesystem::path file);

    /// $XDG_DATA_HOME/dreadhouse/prefs.json (or ~/.local/share/dreadhouse/prefs.json).
    static std::filesystem::path default_path();

    std::int32_t get_int(std::string_view key) const;
    float get_float(std::string_view key) const;
    void set_int(std::string_view key, std::int32_t value);
    void set_float(std::string_view key, float value);

    /// Writes pending changes to the file; the engine calls it at the end of every frame.
    /// Returns false (and logs) when the file cannot be written; the values stay in memory.
    bool flush();
    bool dirty() const { return dirty_; }
    const std::filesystem::path& file() const { return file_; }

private:
    void load();
    void warn(const std::string& text) const;

    std::filesystem::path file_;
    Log* log_;
    std::map<std::string, std::variant<std::int32_t, float>, std::less<>> values_;
    bool dirty_ = false;
    bool failing_ = false;
};

}  // namespace dh
