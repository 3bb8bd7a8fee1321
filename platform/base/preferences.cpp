#include "platform/base/preferences.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/base/log.h"

namespace dh {

namespace fs = std::filesystem;

Preferences::Preferences(fs::path file, Log* log) : file_(std::move(file)), log_(log) {
    if (!file_.empty()) load();
}

void Preferences::open(fs::path file) {
    file_ = std::move(file);
    values_.clear();
    dirty_ = false;
    failing_ = false;
    if (!file_.empty()) load();
}

fs::path Preferences::default_path() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "dreadhouse" / "prefs.json";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "dreadhouse" / "prefs.json";
}

void Preferences::warn(const std::string& text) const {
    if (log_) log_->warning(text);
    else std::cerr << "warning: " << text << '\n';
}

void Preferences::load() {
    std::error_code ec;
    if (!fs::exists(file_, ec)) return;
    std::ifstream in(file_, std::ios::binary);
    std::string problem;
    if (!in) {
        problem = "cannot be read";
    } else {
        std::stringstream ss;
        ss << in.rdbuf();
        try {
            auto j = nlohmann::json::parse(ss.str());
            if (!j.is_object()) throw std::runtime_error("top level is not an object");
            for (const auto& [section, is_int] : {std::pair{"ints", true}, std::pair{"floats", false}}) {
                if (!j.contains(section)) continue;
                if (!j[section].is_object()) throw std::runtime_error(std::string(section) + " is not an object");
                for (auto& [k, v] : j[section].items()) {
                    if (is_int) {
                        if (!v.is_number_integer()) throw std::runtime_error("\"" + k + "\" is not an integer");
                        values_[k] = static_cast<std::int32_t>(v.get<std::int64_t>());
                    } else {
                        if (!v.is_number()) throw std::runtime_error("\"" + k + "\" is not a number");
                        values_[k] = v.get<float>();
                    }
                }
            }
        } catch (const std::exception& e) {
            problem = std::string("is corrupt (") + e.what() + ")";
            values_.clear();
        }
    }
    if (problem.empty()) return;
    fs::path aside = file_;
    aside += ".corrupt";
    for (int n = 1; fs::exists(aside, ec); ++n) {
        aside = file_;
        aside += ".corrupt." + std::to_string(n);
    }
    fs::rename(file_, aside, ec);
    warn("preference file " + file_.string() + " " + problem + "; kept as " + aside.string() +
         ", starting with an empty store");
}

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

void Preferences::set_int(std::string_view key, std::int32_t value) {
    auto it = values_.find(key);
    if (it == values_.end()) values_.emplace(std::string(key), value);
    else it->second = value;
    dirty_ = true;
}

void Preferences::set_float(std::string_view key, float value) {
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
    nlohmann::json j{{"ints", nlohmann::json::object()}, {"floats", nlohmann::json::object()}};
    for (const auto& [k, v] : values_) {
        if (auto* i = std::get_if<std::int32_t>(&v)) j["ints"][k] = *i;
        else j["floats"][k] = std::get<float>(v);
    }
    std::string text = j.dump(2) + "\n";
    std::error_code ec;
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
    fs::path tmp = file_;
    tmp += ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    if (ok) {
        const char* p = text.data();
        std::size_t left = text.size();
        while (ok && left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) { p += n; left -= static_cast<std::size_t>(n); }
        }
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
    }
    if (ok) ok = ::rename(tmp.c_str(), file_.c_str()) == 0;
    if (!ok) {
        // Said once per failure spell; the values stay in memory and the next frame tries again.
        if (!failing_) warn("cannot write preference file " + file_.string() + ": " + std::strerror(errno));
        failing_ = true;
        ::unlink(tmp.c_str());
        return false;
    }
    failing_ = false;
    dirty_ = false;
    return true;
}

}  // namespace dh
