/*
 * Stamps each message with a frame and time, then passes it to stderr, an open file, the listeners
 * and a kept list, in that order.
 */
#include "platform/base/log.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/base/data_file.h"

namespace dh {

const char* to_string(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}

void Log::write(LogLevel level, std::string_view text) {
    // Without a clock, lines carry frame 0 and time 0.
    auto [frame, time] = clock_ ? clock_() : std::pair<std::uint64_t, double>{0, 0.0};
    Line line{level, frame, time, valid_utf8(text)};
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "[%llu %.3f] %s: ", static_cast<unsigned long long>(frame), time,
                  to_string(level));
    if (to_stderr_) std::cerr << prefix << line.text << '\n';
    if (file_.is_open()) file_ << prefix << line.text << '\n' << std::flush;
    // Listeners get the line before the move below empties it.
    for (auto& l : listeners_) l(line);
    if (keep_lines_) {
        // Drops the oldest 5000 in one go, so the costly shift of the vector happens rarely.
        if (lines_.size() >= 10000) lines_.erase(lines_.begin(), lines_.begin() + 5000);
        lines_.push_back(std::move(line));
    }
}

bool Log::open_file(const std::string& path) {
    file_.open(path, std::ios::app);
    return file_.is_open();
}

std::string Log::format(float v) {
    // Shortest text that reads back as the same float, the way the game prints values.
    char buf[32];
    // Nine significant digits are enough for any float, so 0.1f stops at "0.1". NaN never compares
    // equal and simply runs through all nine passes.
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(v));
        if (std::strtof(buf, nullptr) == v) break;
    }
    return buf;
}

}  // namespace dh
