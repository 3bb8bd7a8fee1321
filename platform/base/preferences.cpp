/*
 * Keeps typed values in memory and mirrors them to a JSON file that several running games may
 * share. Loading sorts the file's content into usable values, refused values and unknown members;
 * getters and setters then work on memory alone, and flush merges what another game wrote before
 * it replaces the file. A stamp of the file, taken while the lock is held, tells flush whether
 * someone else has written since. The lock lives on a separate file beside the store, because each
 * replace gives the store itself a new inode.
 */
#include "platform/base/preferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <limits>

#include "platform/base/data_file.h"
#include "platform/base/log.h"

namespace dh {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr std::uintmax_t kStoreBytes = 16u << 20;

// Appends to the full name and leaves the extension in place: prefs.json becomes prefs.json.lock.
fs::path with_suffix(const fs::path& file, const char* suffix) {
    fs::path p = file;
    p += suffix;
    return p;
}

/// ".corrupt-20261225-162311": when the file was set aside, in UTC, so that every corruption
/// keeps a copy of its own and the copies sort by date.
std::string corrupt_suffix() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, ".corrupt-%Y%m%d-%H%M%S", &utc);
    return text;
}

// These locks belong to the open file description, not the process, so two stores on one file
// conflict even within one game, and closing the descriptor releases them. The zeroed struct
// matters: OFD commands require l_pid to be 0. A wait interrupted by a signal is started again.
bool set_lock(int fd, short type, off_t start, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = 1;
    while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Byte 0 of the lock file: held shared by every game that has the store open. Byte 1: held
// exclusively around each read and each replace.
constexpr off_t kPresenceByte = 0;
constexpr off_t kIoByte = 1;

}  // namespace

// The log is held as a plain pointer and must outlive the store; without one, warnings go to
// stderr.
Preferences::Preferences(fs::path file, Log* log) : file_(std::move(file)), log_(log) {
    if (!file_.empty()) load();
}

// Closing the descriptor gives up both lock bytes. Pending changes are not written here, so flush
// must come first if they are to last.
Preferences::~Preferences() {
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

// The old descriptor is closed before load runs. Otherwise reopening the same file would meet this
// store's own presence lock and report it as shared. Unflushed changes go with the rest of the
// state, so flush first to keep them.
void Preferences::open(fs::path file) {
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
    file_ = std::move(file);
    values_.clear();
    aside_ = json::object();
    extra_ = json::object();
    changed_.clear();
    seen_ = {};
    shared_ = false;
    dirty_ = false;
    failing_ = false;
    held_ = false;
    if (!file_.empty()) load();
}

fs::path Preferences::default_path() {
    // A relative XDG_DATA_HOME is ignored, as an empty one is, and the path falls back to HOME,
    // then to the current folder.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "dreadhouse" / "prefs.json";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "dreadhouse" / "prefs.json";
}

void Preferences::warn(const std::string& text) const {
    if (log_) log_->warning(text);
    else std::cerr << "warning: " << text << '\n';
}

// A failed stat gives the default stamp, with exists false. The inode is part of it because a
// replace by rename brings in a new file, which can differ even where size and time agree.
Preferences::Stamp Preferences::stamp() const {
    struct stat st {};
    if (::stat(file_.c_str(), &st) != 0) return {};
    return {true, static_cast<std::uintmax_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
            static_cast<std::uint64_t>(st.st_ino)};
}

void Preferences::lock_io(short type) {
    if (lock_fd_ >= 0) set_lock(lock_fd_, type, kIoByte, true);
}

void Preferences::unlock_io() {
    if (lock_fd_ >= 0) set_lock(lock_fd_, F_UNLCK, kIoByte, false);
}

// Fills only `out`, so a failure leaves the store's own members untouched. Load takes the result
// over whole, while flush merges it key by key.
bool Preferences::read_file(Parsed& out, std::string& problem) const {
    json j;
    try {
        j = parse_json(read_data_file(file_, kStoreBytes), file_.string(), true);
    } catch (const DataError& e) {
        problem = e.what();
        return false;
    }
    if (!j.is_object()) {
        problem = "the top level is " + json_kind_name(j) + ", not an object";
        return false;
    }
    for (auto& [section, v] : j.items()) {
        const bool is_int = section == "ints";
        if (section == "set_aside") {
            if (v.is_object()) out.aside = v;
            else out.aside["set_aside"] = v;
            continue;
        }
        // Members with other names are carried along untouched; flush starts its output from them,
        // so they survive a rewrite.
        if (!is_int && section != "floats") {
            out.extra[section] = v;
            continue;
        }
        if (!v.is_object()) {
            out.aside[section] = v;
            out.problems.push_back("\"" + section + "\" is " + json_kind_name(v) + ", not an object of keys");
            continue;
        }
        for (auto& [k, value] : v.items()) {
            std::string why;
            if (is_int) {
                // An empty reason means the value is accepted. The limits passed are those of the
                // stored type, so the cast below does not narrow.
                why = integer_problem(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
                if (why.empty()) out.values[k] = static_cast<std::int32_t>(value.get<std::int64_t>());
            } else {
                why = finite_problem(value, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
                if (why.empty()) out.values[k] = static_cast<float>(value.get<double>());
            }
            if (why.empty()) continue;
            out.aside[section][k] = value;
            out.problems.push_back("\"" + k + "\" (" + (is_int ? "an integer" : "a float") + " key): " + why);
        }
    }
    return true;
}

void Preferences::set_file_aside(const std::string& problem) {
    std::error_code ec;
    // Under the store's exclusive lock, so no other game picks the same name meanwhile.
    const std::string dated = corrupt_suffix();
    fs::path aside = with_suffix(file_, dated.c_str());
    // symlink_status does not follow links, so a dangling link also counts as a taken name. A
    // second file set aside within the same second gets "-2" at the end, the next "-3".
    for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n)
        aside = with_suffix(file_, (dated + "-" + std::to_string(n)).c_str());
    fs::rename(file_, aside, ec);
    if (ec) {
        // Writing the store would replace the only copy: leave the file alone this run.
        held_ = true;
        warn("preference file " + file_.string() + " is corrupt (" + problem + ") and could not be kept aside as " +
             aside.string() + " (" + ec.message() + "); it is left as it is, and this run starts with an empty store kept in memory only");
        return;
    }
    warn("preference file " + file_.string() + " is corrupt (" + problem + "); kept as " + aside.string() + ", starting with an empty store");
}

void Preferences::load() {
    std::error_code ec;
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
    lock_fd_ = ::open(with_suffix(file_, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock_fd_ >= 0) {
        // Trying for the exclusive lock without waiting is the probe: it fails while another game
        // holds the byte.
        if (!set_lock(lock_fd_, F_WRLCK, kPresenceByte, false)) {
            shared_ = true;
            warn("preference file " + file_.string() +
                 " is in use by another running game; both share it, the last write of a key wins");
        }
        // Turns the exclusive lock into a shared one, which still makes the probe of a game
        // started later fail.
        set_lock(lock_fd_, F_RDLCK, kPresenceByte, false);
    }
    // A first run has no file and gives no warning. seen_ stays empty, so a file that appears
    // before the first flush is treated as another game's and merged.
    if (!fs::exists(fs::symlink_status(file_, ec))) return;
    // Exclusive, so that a file found unreadable is set aside before another game replaces it.
    lock_io(F_WRLCK);
    Parsed parsed;
    std::string problem;
    bool ok = read_file(parsed, problem);
    if (ok) {
        values_ = std::move(parsed.values);
        aside_ = std::move(parsed.aside);
        extra_ = std::move(parsed.extra);
        // Taken before the lock is released, so the stamp belongs to the content just read.
        seen_ = stamp();
    } else {
        set_file_aside(problem);
    }
    unlock_io();
    if (!ok) return;
    for (const auto& p : parsed.problems)
        warn("preference file " + file_.string() + ": set aside " + p + "; the key reads as 0 until written");
}

// There is no conversion between types: a key holding a float reads as 0 here, just like a missing
// one.
std::int32_t Preferences::get_int(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    auto* v = std::get_if<std::int32_t>(&it->second);
    return v ? *v : 0;
}

float Preferences::get_float(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0.0f;
    auto* v = std::get_if<float>(&it->second);
    return v ? *v : 0.0f;
}

// Once the game writes a key, its old unreadable value has to go, or flush would keep writing it
// out under "set_aside".
void Preferences::drop_aside(const char* section, std::string_view key) {
    auto it = aside_.find(section);
    if (it == aside_.end()) return;
    // A whole section set aside gives way to the first value the game writes into it.
    if (!it->is_object()) aside_.erase(it);
    else it->erase(std::string(key));
}

void Preferences::set_int(std::string_view key, std::int32_t value) {
    drop_aside("ints", key);
    // Marks the key as this game's own, so a merge in flush does not overwrite it with the value
    // from the file.
    changed_[std::string(key)] = true;
    auto it = values_.find(key);
    if (it == values_.end()) values_.emplace(std::string(key), value);
    else it->second = value;
    dirty_ = true;
}

void Preferences::set_float(std::string_view key, float value) {
    // JSON has no notation for NaN or infinity. The refusal comes before any member is touched, so
    // the store does not become dirty.
    if (!std::isfinite(value)) {
        warn("preference \"" + std::string(key) + "\" cannot hold " + format_number(value) + "; it keeps its value");
        return;
    }
    drop_aside("floats", key);
    changed_[std::string(key)] = true;
    auto it = values_.find(key);
    if (it == values_.end()) values_.emplace(std::string(key), value);
    else it->second = value;
    dirty_ = true;
}

bool Preferences::flush() {
    if (!dirty_ || file_.empty()) {
        dirty_ = false;
        return true;
    }
    // dirty_ stays set and no new warning is given; set_file_aside has already explained the
    // situation.
    if (held_) return false;
    std::error_code ec;
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
    lock_io(F_WRLCK);
    // Say both games read a = 1, b = 2; this one sets a = 5 while the other writes a = 3, b = 4.
    // The stamps differ, the file is read again, and the result is a = 5, b = 4.
    if (Stamp now = stamp(); now.exists && !(now == seen_)) {
        // Another game wrote the store since we read it: keep its keys, except those written here.
        Parsed theirs;
        std::string problem;
        if (read_file(theirs, problem)) {
            for (auto& [k, v] : theirs.values)
                if (!changed_.count(k)) values_[k] = v;
            for (auto& [section, v] : theirs.aside.items())
                if (!aside_.contains(section)) aside_[section] = v;
            for (auto& [k, v] : theirs.extra.items())
                if (!extra_.contains(k)) extra_[k] = v;
        } else {
            // When the bad file can be moved away, flush goes on and writes this store's values as
            // a new file.
            set_file_aside(problem);
            if (held_) {
                unlock_io();
                return false;
            }
        }
    }
    json j = extra_;
    j["ints"] = json::object();
    j["floats"] = json::object();
    for (const auto& [k, v] : values_) {
        if (auto* i = std::get_if<std::int32_t>(&v)) j["ints"][k] = *i;
        else j["floats"][k] = std::get<float>(v);
    }
    // drop_aside can leave a section with no keys; those are removed so that no empty objects are
    // written.
    for (auto it = aside_.begin(); it != aside_.end();) {
        if (it->is_object() && it->empty()) it = aside_.erase(it);
        else ++it;
    }
    if (!aside_.empty()) j["set_aside"] = aside_;
    // With the replace handler, a key holding invalid UTF-8 is written with substitute characters;
    // the default handler would throw out of flush.
    std::string text = j.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    // A temporary of our own beside the file, so two writers never share one.
    std::string tmpl = with_suffix(file_, ".tmp.XXXXXX").string();
    // mkstemp fills in the X's inside tmpl, which is then the real name. The file must be in the
    // store's own folder because rename cannot cross file systems. It is created private to the
    // user, hence the change of mode below.
    int fd = ::mkstemp(tmpl.data());
    bool ok = fd >= 0;
    int err = ok ? 0 : errno;
    if (ok) {
        ::fchmod(fd, 0644);
        const char* p = text.data();
        std::size_t left = text.size();
        // write may take only part of the text, so the loop moves on by what was accepted.
        while (ok && left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) { p += n; left -= static_cast<std::size_t>(n); }
            else err = errno;
        }
        // The data must be on disk before the rename, or a crash could leave the store's name on
        // an incomplete file. errno is saved at once because later calls may change it.
        if (ok && ::fsync(fd) != 0) ok = false, err = errno;
        if (::close(fd) != 0 && ok) ok = false, err = errno;
    }
    if (ok && ::rename(tmpl.c_str(), file_.c_str()) != 0) ok = false, err = errno;
    if (ok) {
        // The rename is only durable once the folder itself is synced.
        fs::path dir = file_.has_parent_path() ? file_.parent_path() : fs::path(".");
        if (int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
        // Remembers our own write, so the next flush does not mistake it for another game's.
        seen_ = stamp();
    }
    unlock_io();
    if (!ok) {
        // Said once per failure spell; the values stay in memory and the next frame tries again.
        if (!failing_) warn("cannot write preference file " + file_.string() + ": " + std::strerror(err));
        failing_ = true;
        // The descriptor is closed by now, but its value still tells whether a temporary was
        // created.
        if (fd >= 0) ::unlink(tmpl.c_str());
        return false;
    }
    // Cleared only after success. From here on, a newer value another game writes for these keys
    // wins the next merge.
    changed_.clear();
    failing_ = false;
    dirty_ = false;
    return true;
}

}  // namespace dh
