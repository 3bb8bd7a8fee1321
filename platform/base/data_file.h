#pragma once
// The one checked reader for the game's data files. Every file goes through `read_data_file`
// (regular files only, size-capped) and `parse_json` (depth- and count-capped, every parser
// failure turned into a `DataError` naming the file, the line and column and the problem);
// `DataNode` then reads the document with JSON pointers, allowed keys and ranges.
// The limits are listed in docs/limits.md.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace dh {

/// A data file that cannot be read or holds a bad value; the message names the file, the place
/// (line and column, or a JSON pointer) and the problem. Scene and asset errors derive from it.
struct DataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace limits {
inline constexpr std::uintmax_t kDataFileBytes = 64u << 20;     // any JSON data file
inline constexpr std::uintmax_t kBinaryFileBytes = 256u << 20;  // images, sounds, fonts
inline constexpr int kJsonDepth = 128;                          // nested lists and objects
inline constexpr std::size_t kJsonValues = 8'000'000;           // values in one document
}  // namespace limits

/// Reads a whole regular file of at most `max_bytes`. A missing file, a folder, a FIFO, a device
/// or an oversized file is a DataError naming `label` (the file's path when empty).
std::string read_data_file(const std::filesystem::path& file, std::uintmax_t max_bytes = limits::kDataFileBytes,
                           const std::string& label = {});
std::vector<unsigned char> read_binary_file(const std::filesystem::path& file,
                                            std::uintmax_t max_bytes = limits::kBinaryFileBytes,
                                            const std::string& label = {});

/// Parses JSON text; syntax errors, numbers no field can hold (1e999), nesting deeper than
/// limits::kJsonDepth and documents of more than limits::kJsonValues values are DataErrors
/// "<label>:<line>:<column>: <problem>". With `huge_numbers_as_text` a number no value can hold
/// is read as the string of its digits instead, for a reader that sets single values aside.
nlohmann::json parse_json(std::string_view text, const std::string& label, bool huge_numbers_as_text = false);
/// read_data_file + parse_json.
nlohmann::json read_json_data(const std::filesystem::path& file, const std::string& label = {});

/// "a number", "a string", "a list", ... for messages.
std::string json_kind_name(const nlohmann::json& j);
/// A number as %g writes it.
std::string format_number(double v);

/// Text made valid UTF-8: every byte that is not part of a well-formed sequence becomes U+FFFD.
std::string valid_utf8(std::string_view text);

/// A JSON value with its file label and pointer, for checked reading. Every failure is a
/// DataError "<label>: <pointer>: <problem>".
class DataNode {
public:
    DataNode(const nlohmann::json& j, std::string label, std::string pointer = {});

    const nlohmann::json& value() const { return *j_; }
    const std::string& pointer() const { return ptr_; }
    const std::string& label() const { return *label_; }
    [[noreturn]] void fail(const std::string& message) const;

    bool has(const char* key) const { return j_->is_object() && j_->contains(key); }
    /// The member `key`; fails when it is missing.
    DataNode operator[](const char* key) const;
    DataNode operator[](std::size_t i) const;
    DataNode operator[](int i) const { return (*this)[static_cast<std::size_t>(i)]; }
    std::size_t size() const { return j_->size(); }

    void expect_object(const char* what) const;
    void expect_list(const char* what) const;
    /// Fails on any key not in `keys`, listing the valid ones.
    void allow(std::initializer_list<const char*> keys) const;

    /// A finite number in lo..hi.
    double as_number(double lo, double hi) const;
    double number(const char* key, double def, double lo, double hi) const;
    double required(const char* key, double lo, double hi) const;
    /// A whole number in lo..hi, range-checked before any cast.
    long long as_integer(long long lo, long long hi) const;
    long long integer(const char* key, long long def, long long lo, long long hi) const;
    bool as_bool() const;
    bool boolean(const char* key, bool def) const;
    std::string as_string() const;
    std::string string(const char* key, const std::string& def) const;
    /// One of `options`; `def` null makes the key required.
    std::string choice(const char* key, const char* def, std::initializer_list<const char*> options) const;

private:
    DataNode(const nlohmann::json& j, std::shared_ptr<const std::string> label, std::string pointer)
        : j_(&j), label_(std::move(label)), ptr_(std::move(pointer)) {}

    const nlohmann::json* j_;
    std::shared_ptr<const std::string> label_;
    std::string ptr_;
};

/// Number checks shared with the field codecs: the problem with `j` as a value of the given kind,
/// or empty when it fits.
std::string integer_problem(const nlohmann::json& j, long long lo, long long hi);
std::string finite_problem(const nlohmann::json& j, double lo, double hi);

}  // namespace dh
