#pragma once
// The preference store: 32-bit integers and floats by string key, 0 when missing. It outlives
// scene loads and runs of the game. Writes reach the file at the end of the frame in which they
// were made, by an atomic replace under an advisory lock; a value that cannot be read is set
// aside by itself, a file that cannot be read at all is kept aside and the store starts empty.

#include <cstdint>
#include <vector>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace dh {

class Log;

class Preferences {
public:
    /// A store kept in `file`; an empty path keeps it in memory only.
    explicit Preferences(std::filesystem::path file = {}, Log* log = nullptr);
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    /// Switches to the store kept in `file`, reading it (a corrupt one is set aside with a
    /// warning); what was held in memory is dropped.
    void open(std::filesystem::path file);

    /// $XDG_DATA_HOME/dreadhouse/prefs.json (or ~/.local/share/dreadhouse/prefs.json).
    static std::filesystem::path default_path();

    /// Whether the store holds a value under `key` (one set aside does not count).
    bool has(std::string_view key) const { return values_.find(key) != values_.end(); }
    std::int32_t get_int(std::string_view key) const;
    float get_float(std::string_view key) const;
    void set_int(std::string_view key, std::int32_t value);
    /// A value that is not finite is refused with a warning: the key keeps its value.
    void set_float(std::string_view key, float value);

    /// Writes pending changes to the file; the engine calls it at the end of every frame.
    /// Returns false (and logs) when the file cannot be written; the values stay in memory.
    /// A store whose unreadable file could not be set aside never writes over it.
    bool flush();
    bool dirty() const { return dirty_; }
    const std::filesystem::path& file() const { return file_; }
    /// True when another running game held the store when this one opened it.
    bool shared() const { return shared_; }

private:
    using Values = std::map<std::string, std::variant<std::int32_t, float>, std::less<>>;
    struct Stamp {
        bool exists = false;
        std::uintmax_t size = 0;
        std::int64_t mtime_ns = 0;
        std::uint64_t inode = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Parsed {
        Values values;
        nlohmann::json aside = nlohmann::json::object();  // values that could not be read, by section
        nlohmann::json extra = nlohmann::json::object();  // top-level members of a later version
        std::vector<std::string> problems;  // one per value set aside
    };

    void load();
    /// Reads the file into `out`; false with `problem` set when the whole file is unreadable.
    bool read_file(Parsed& out, std::string& problem) const;
    void set_file_aside(const std::string& problem);
    void drop_aside(const char* section, std::string_view key);
    Stamp stamp() const;
    void lock_io(short type);
    void unlock_io();
    void warn(const std::string& text) const;

    std::filesystem::path file_;
    Log* log_;
    Values values_;
    nlohmann::json aside_ = nlohmann::json::object();
    nlohmann::json extra_ = nlohmann::json::object();
    std::map<std::string, bool, std::less<>> changed_;  // keys written since the last flush
    Stamp seen_;  // the file as last read or written
    int lock_fd_ = -1;
    bool shared_ = false;
    bool dirty_ = false;
    bool failing_ = false;
    bool held_ = false;  // an unreadable file could not be set aside: it is never written over
};

}  // namespace dh
