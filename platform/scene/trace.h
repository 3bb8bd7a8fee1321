#pragma once
// The run trace: JSON lines, one event per line with frame and game time.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string_view>

#include <nlohmann/json.hpp>

namespace dh {

class Time;

class Trace {
public:
    explicit Trace(const Time& time) : time_(time) {}
    bool enabled() const { return out_ != nullptr || listener_ != nullptr; }
    void set_output(std::ostream* out) { out_ = out; }
    /// Receives every event too (tests).
    void set_listener(std::function<void(const nlohmann::json&)> l) { listener_ = std::move(l); }
    /// Writes {"frame": f, "t": time, "event": name, ...fields}.
    void emit(std::string_view event, nlohmann::json fields = nlohmann::json::object());

private:
    const Time& time_;
    std::ostream* out_ = nullptr;
    std::function<void(const nlohmann::json&)> listener_;
};

}  // namespace dh
