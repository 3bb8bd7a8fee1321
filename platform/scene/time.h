#pragma once
// Frame time, the game clock and the time scale. The game clock counts whole nanoseconds, so a
// fixed frame time of 0.02 s reaches exactly 1 s after 50 frames.

#include <cstdint>
#include <optional>

namespace dh {

class Time {
public:
    /// Scaled seconds since the previous frame.
    float delta() const { return delta_; }
    /// Unscaled seconds since the previous frame (after the hitch cap).
    float unscaled_delta() const { return unscaled_delta_; }
    /// Scaled seconds since the application started (not since the scene).
    double time() const { return static_cast<double>(clock_ns_) / 1e9; }
    std::int64_t clock_ns() const { return clock_ns_; }
    /// Unscaled seconds since the application started.
    double real_time() const { return static_cast<double>(real_ns_) / 1e9; }
    float scale() const { return scale_; }
    void set_scale(float s) { scale_ = s < 0 ? 0 : s; }
    float fixed_delta() const { return fixed_delta_; }
    void set_fixed_delta(float s) { fixed_delta_ = s; }
    /// Longest frame the game clock takes in one step; a longer hitch is clipped.
    float max_delta() const { return max_delta_; }
    void set_max_delta(float s) { max_delta_ = s; }
    /// Holds the game: while held the game clock stands and frame time is 0, the time scale
    /// untouched (a full-screen advertisement holds the game this way, apart from the pause).
    void set_held(bool on) { held_ = on; }
    bool held() const { return held_; }
    /// Frames completed since start; the frame being run has this number.
    std::uint64_t frame() const { return frame_; }

    /// Forces every frame to last exactly `s` seconds of real time (tests, replays).
    void force_frame_time(std::optional<double> s) { forced_ = s; }
    const std::optional<double>& forced_frame_time() const { return forced_; }

    /// Starts a frame that took `real_seconds` (ignored when a frame time is forced).
    void advance(double real_seconds);

    static std::int64_t to_ns(double seconds) { return static_cast<std::int64_t>(seconds * 1e9 + (seconds >= 0 ? 0.5 : -0.5)); }

private:
    std::int64_t clock_ns_ = 0;
    std::int64_t real_ns_ = 0;
    float delta_ = 0;
    float unscaled_delta_ = 0;
    float scale_ = 1;
    float fixed_delta_ = 0.02f;
    float max_delta_ = 1.0f / 3.0f;
    std::uint64_t frame_ = 0;
    std::optional<double> forced_;
    bool held_ = false;
};

}  // namespace dh
