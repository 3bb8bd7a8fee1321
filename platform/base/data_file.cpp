/*
 * Reads regular files under a size limit, parses JSON under limits on nesting and value count, and
 * gives checked access to the values. File bytes go through one descriptor-based reader; text is
 * scanned for depth, then parsed by a SAX handler that fills the tree and remembers the first
 * failure. A DataNode walks the finished tree, extending its pointer at each step down, so a
 * failure names the exact place. The range checks return a message, empty when the value is fine,
 * and DataNode turns a non-empty one into a thrown DataError.
 */
#include "platform/base/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dh {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

std::string name_of(const fs::path& file, const std::string& label) { return label.empty() ? file.string() : label; }

// Bytes is std::string or a byte vector; both offer resize and contiguous data. Opening comes
// first and the checks use fstat on the descriptor, so they describe the very file that is then
// read, even if the path is replaced meanwhile.
template <class Bytes>
Bytes read_regular(const fs::path& file, std::uintmax_t max_bytes, const std::string& label) {
    const std::string name = name_of(file, label);
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Saved at once, because building the message strings could change errno.
        int e = errno;
        if (e == ENOENT) throw DataError(name + ": no such file");
        throw DataError(name + ": cannot be opened (" + std::strerror(e) + ")");
    }
    // Closes the descriptor on each way out, including the throws below. It is declared only after
    // the open succeeded, so it never holds -1.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw DataError(name + ": cannot be read (" + std::strerror(errno) + ")");
    // Opening a folder read-only succeeds on POSIX, so it has to be caught here to get a clear
    // message.
    if (S_ISDIR(st.st_mode)) throw DataError(name + ": is a folder, not a file");
    if (!S_ISREG(st.st_mode)) throw DataError(name + ": is not a regular file");
    if (static_cast<std::uintmax_t>(st.st_size) > max_bytes)
        throw DataError(name + ": is " + std::to_string(st.st_size) + " bytes, more than the limit of " +
                        std::to_string(max_bytes));
    Bytes out;
    // The size is fixed here, after the limit check: bytes appended to the file later are not
    // read, and a file reporting size 0 gives an empty result.
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // One read may return fewer bytes than asked for, so the loop continues from got; a read
    // interrupted by a signal is simply tried again.
    while (got < out.size()) {
        ssize_t n = ::read(fd, reinterpret_cast<char*>(out.data()) + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw DataError(name + ": cannot be read (" + std::strerror(errno) + ")");
        if (n == 0) break;  // shrank while being read
        got += static_cast<std::size_t>(n);
    }
    // Drops the zero-filled tail if the file ended early.
    out.resize(got);
    return out;
}

/// "line:column" (both from 1) of a byte offset.
std::string line_col(std::string_view text, std::size_t byte) {
    // Columns count bytes, not characters, and an offset past the end stops at the end of the
    // text. For "a\nbc" and offset 3 the result is 2:2.
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return std::to_string(line) + ":" + std::to_string(col);
}

/// The byte offset where nesting first exceeds `limit`, or npos.
std::size_t too_deep_at(std::string_view text, int limit) {
    // Runs over the raw text before any tree is built. With limit 1, "[[" returns offset 1, where
    // depth becomes 2.
    int depth = 0;
    bool in_string = false, escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::string_view::npos;
}

/// Builds the document like the library's own parser, counting values and keeping the first
/// failure instead of throwing.
class CheckedSax {
public:
    // The false turns off exceptions in the library's tree builder. It writes into out by
    // reference, so out must outlive this object.
    explicit CheckedSax(json& out) : dom_(out, false) {}

    bool null() { return count() && dom_.null(); }
    bool boolean(bool v) { return count() && dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return count() && dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return count() && dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s) { return count() && dom_.number_float(v, s); }
    bool string(json::string_t& v) { return count() && dom_.string(v); }
    bool binary(json::binary_t& v) { return count() && dom_.binary(v); }
    bool start_object(std::size_t n) { return count() && dom_.start_object(n); }
    // Keys are not counted, only values and containers: {"a":[1,2]} counts as 4.
    bool key(json::string_t& k) { return dom_.key(k); }
    bool end_object() { return dom_.end_object(); }
    bool start_array(std::size_t n) { return count() && dom_.start_array(n); }
    bool end_array() { return dom_.end_array(); }
    bool parse_error(std::size_t position, const std::string& token, const json::exception& ex) {
        position_ = position;
        std::string what = ex.what();
        // 406 is the library's id for a number that overflows a double. It is kept apart from
        // syntax errors because parse_json can recover from it.
        if (ex.id == 406) {
            // Point at the number itself, not past it.
            position_ = position >= token.size() ? position - token.size() + 1 : position;
            huge_ = token;
            problem_ = "the number " + token + " is too large for any value";
        } else {
            // Keep the parser's own words, without its error code and position prefix.
            if (auto at = what.find("column "); at != std::string::npos) {
                if (auto colon = what.find(": ", at); colon != std::string::npos) what = what.substr(colon + 2);
            } else if (auto close = what.find("] "); close != std::string::npos) {
                what = what.substr(close + 2);
            }
            problem_ = "malformed JSON: " + what;
        }
        // Returning false ends the parse, and sax_parse then returns false as well.
        return false;
    }

    std::size_t position() const { return position_; }
    const std::string& problem() const { return problem_; }
    bool over_count() const { return over_count_; }
    /// The number too large for any value that stopped the parse, or empty.
    const std::string& huge_number() const { return huge_; }

private:
    // Refusing a value stops the parse without a call to parse_error, so the problem text stays
    // empty and over_count_ is the only sign of the cause.
    bool count() {
        if (++values_ <= limits::kJsonValues) return true;
        over_count_ = true;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::size_t values_ = 0;
    std::size_t position_ = 0;
    std::string problem_;
    std::string huge_;
    bool over_count_ = false;
};

}  // namespace

std::string read_data_file(const fs::path& file, std::uintmax_t max_bytes, const std::string& label) {
    return read_regular<std::string>(file, max_bytes, label);
}

std::vector<unsigned char> read_binary_file(const fs::path& file, std::uintmax_t max_bytes, const std::string& label) {
    return read_regular<std::vector<unsigned char>>(file, max_bytes, label);
}

// Throws DataError for text that is too deep, too large in values or malformed. With
// huge_numbers_as_text, each overflowing number is turned into a string and the whole text is
// parsed again, up to 256 times; one more such number is an error.
json parse_json(std::string_view text, const std::string& label, bool huge_numbers_as_text) {
    if (std::size_t at = too_deep_at(text, limits::kJsonDepth); at != std::string_view::npos)
        throw DataError(label + ":" + line_col(text, at) + ": nested more than " + std::to_string(limits::kJsonDepth) +
                        " lists and objects deep");
    // Owns the edited text that the view points to after the first retry, so it lives outside the
    // loop.
    std::string patched;
    for (int retry = 0;; ++retry) {
        // Each attempt needs a fresh tree, since a failed one may leave it partly filled.
        json out;
        CheckedSax sax(out);
        bool ok = json::sax_parse(text, &sax);
        if (sax.over_count())
            throw DataError(label + ": holds more than " + std::to_string(limits::kJsonValues) + " values");
        if (ok && sax.problem().empty()) return out;
        // Parser positions count from 1, offsets from 0. In [1e999] the parser stops at position 6
        // and the token has 5 characters, so the sax position is 2 and this offset is 1, where the
        // number starts.
        std::size_t at = sax.position() > 0 ? sax.position() - 1 : 0;
        if (huge_numbers_as_text && !sax.huge_number().empty() && retry < 256) {
            // Quote the number, so the document reads and its reader can set that one value aside.
            std::string next(text);
            next.replace(at, sax.huge_number().size(), "\"" + sax.huge_number() + "\"");
            // The copy in next is complete before patched is overwritten, because text may still
            // view the old patched.
            patched = std::move(next);
            text = patched;
            continue;
        }
        throw DataError(label + ":" + line_col(text, at) + ": " +
                        (sax.problem().empty() ? std::string("malformed JSON") : sax.problem()));
    }
}

json read_json_data(const fs::path& file, const std::string& label) {
    // Resolved once, so read errors and parse errors carry the same name.
    const std::string name = name_of(file, label);
    return parse_json(read_data_file(file, limits::kDataFileBytes, name), name);
}

std::string json_kind_name(const json& j) {
    switch (j.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::string: return "a string";
        case json::value_t::array: return "a list";
        case json::value_t::object: return "an object";
        case json::value_t::number_float: return "a number";
        // Signed and unsigned integers are separate types in the library; both end here.
        default: return "a whole number";
    }
}

std::string format_number(double v) {
    char buf[32];
    // %g keeps six significant digits, so 1234567 prints as 1.23457e+06; the result fits the
    // buffer for any double.
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Copies well-formed sequences unchanged and puts U+FFFD in place of each byte that does not start
// one. The output can therefore be longer than the input.
std::string valid_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char c = p[i];
        std::size_t len = 0;
        std::uint32_t cp = 0;
        // The lead byte gives the length and the top bits of the code point. A stray continuation
        // byte matches no case, leaving len 0, which is invalid.
        if (c < 0x80) len = 1, cp = c;
        else if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
        bool ok = len > 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            ok = (p[i + k] & 0xC0) == 0x80;
            // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 3 * 64 + 41 =
            // 233, U+00E9.
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not valid either.
        if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
                   (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
            ok = false;
        if (ok) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Moves on by a single byte, so a good character after a broken lead survives: C3 28
            // gives U+FFFD and then "(".
            ++i;
        }
    }
    return out;
}

std::string integer_problem(const json& j, long long lo, long long hi) {
    auto range = [&] { return " (" + std::to_string(lo) + " to " + std::to_string(hi) + ")"; };
    // Must come before the is_number_integer test, which is also true for unsigned values. For hi
    // of zero or more, comparing with hi first means the cast to long long only sees values that
    // fit.
    if (j.is_number_unsigned()) {
        auto u = j.get<json::number_unsigned_t>();
        if (u > static_cast<unsigned long long>(hi) || static_cast<long long>(u) < lo)
            return std::to_string(u) + " is out of range" + range();
        return {};
    }
    if (j.is_number_integer()) {
        auto v = j.get<long long>();
        if (v < lo || v > hi) return std::to_string(v) + " is out of range" + range();
        return {};
    }
    // A whole value written as a float is accepted: 3.0 passes, 3.5 does not.
    if (j.is_number_float()) {
        double d = j.get<double>();
        if (!std::isfinite(d) || d != std::floor(d)) return "expected a whole number, got " + format_number(d);
        if (d < static_cast<double>(lo) || d > static_cast<double>(hi))
            return format_number(d) + " is out of range" + range();
        return {};
    }
    return "expected a whole number, got " + json_kind_name(j);
}

std::string finite_problem(const json& j, double lo, double hi) {
    if (!j.is_number()) return "expected a number, got " + json_kind_name(j);
    double v = j.get<double>();
    if (!std::isfinite(v) || v < lo || v > hi)
        return format_number(v) + " is out of range (" + format_number(lo) + " to " + format_number(hi) + ")";
    return {};
}

// Keeps the address of j, not a copy, so the document must outlive the node and those reached from
// it. The label is shared, so child nodes need not copy its text.
DataNode::DataNode(const json& j, std::string label, std::string pointer)
    : j_(&j), label_(std::make_shared<const std::string>(std::move(label))), ptr_(std::move(pointer)) {}

void DataNode::fail(const std::string& message) const {
    throw DataError(*label_ + ": " + (ptr_.empty() ? "/" : ptr_) + ": " + message);
}

DataNode DataNode::operator[](const char* key) const {
    // fail throws, so at() below is reached only when the key is present.
    if (!has(key)) fail(std::string("needs \"") + key + "\"");
    return DataNode(j_->at(key), label_, ptr_ + "/" + key);
}

DataNode DataNode::operator[](std::size_t i) const {
    if (!j_->is_array() || i >= j_->size()) fail("has no element " + std::to_string(i));
    return DataNode((*j_)[i], label_, ptr_ + "/" + std::to_string(i));
}

void DataNode::expect_object(const char* what) const {
    if (!j_->is_object()) fail(std::string("expected ") + what + " (an object), got " + json_kind_name(*j_));
}

void DataNode::expect_list(const char* what) const {
    if (!j_->is_array()) fail(std::string("expected ") + what + " (a list), got " + json_kind_name(*j_));
}

// Does nothing for a value that is not an object; expect_object is what reports that. The first
// key outside the list throws.
void DataNode::allow(std::initializer_list<const char*> keys) const {
    if (!j_->is_object()) return;
    for (auto it = j_->begin(); it != j_->end(); ++it) {
        bool ok = false;
        for (const char* k : keys) ok = ok || it.key() == k;
        if (ok) continue;
        std::string valid;
        for (const char* k : keys) valid += (valid.empty() ? "" : ", ") + std::string(k);
        // Fails through a node for the offending member, so the pointer in the message ends with
        // the unknown key.
        DataNode(it.value(), label_, ptr_ + "/" + it.key())
            .fail("unknown key \"" + it.key() + "\" (valid: " + valid + ")");
    }
}

double DataNode::as_number(double lo, double hi) const {
    if (std::string p = finite_problem(*j_, lo, hi); !p.empty()) fail(p);
    return j_->get<double>();
}

// The default is returned as it is, without a range check; only a value from the document is
// checked.
double DataNode::number(const char* key, double def, double lo, double hi) const {
    return has(key) ? (*this)[key].as_number(lo, hi) : def;
}

double DataNode::required(const char* key, double lo, double hi) const { return (*this)[key].as_number(lo, hi); }

long long DataNode::as_integer(long long lo, long long hi) const {
    if (std::string p = integer_problem(*j_, lo, hi); !p.empty()) fail(p);
    // By now integer_problem has accepted the value, so a float here has no fraction to lose: 4.0
    // becomes 4.
    return j_->is_number_float() ? static_cast<long long>(j_->get<double>()) : j_->get<long long>();
}

long long DataNode::integer(const char* key, long long def, long long lo, long long hi) const {
    return has(key) ? (*this)[key].as_integer(lo, hi) : def;
}

bool DataNode::as_bool() const {
    if (!j_->is_boolean()) fail("expected true or false, got " + json_kind_name(*j_));
    return j_->get<bool>();
}

bool DataNode::boolean(const char* key, bool def) const { return has(key) ? (*this)[key].as_bool() : def; }

std::string DataNode::as_string() const {
    if (!j_->is_string()) fail("expected a string, got " + json_kind_name(*j_));
    return j_->get<std::string>();
}

std::string DataNode::string(const char* key, const std::string& def) const {
    return has(key) ? (*this)[key].as_string() : def;
}

// A null def makes the key required. A default that is given is returned without being compared
// with the options.
std::string DataNode::choice(const char* key, const char* def, std::initializer_list<const char*> options) const {
    if (!has(key)) {
        if (!def) fail(std::string("needs \"") + key + "\"");
        return def;
    }
    DataNode n = (*this)[key];
    std::string valid;
    for (const char* o : options) valid += (valid.empty() ? "" : ", ") + std::string(o);
    if (!n.value().is_string()) n.fail("expected one of " + valid + ", got " + json_kind_name(n.value()));
    std::string s = n.value().get<std::string>();
    for (const char* o : options)
        if (s == o) return s;
    // fail throws, so no return is needed after it.
    n.fail("unknown value \"" + s + "\" (valid: " + valid + ")");
}

}  // namespace dh
