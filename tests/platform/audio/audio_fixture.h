#pragma once
// Shared pieces of the audio tests: clips made in code, a behaviour that runs a test's lambda
// in a chosen frame, and measurements of the captured stereo mix.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/module.h"
#include "tests/support/test_world.h"

namespace dh::test {

inline constexpr int kRate = 48000;
/// Sample frames per test frame (0.02 s).
inline constexpr int kFrame = 960;
/// OpenAL Soft's stereo pan law puts a centred mono sound at this gain on each side.
inline constexpr double kCentreGain = 0.5957;

/// A mono sine clip.
inline std::shared_ptr<AudioClip> sine_clip(double freq, double seconds, double amplitude, int rate = kRate) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(std::lround(seconds * rate)));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(std::lround(amplitude * 32767 * std::sin(2 * std::numbers::pi * freq * i / rate)));
    auto c = std::make_shared<AudioClip>(std::move(s), 1, rate);
    c->set_path("test:sine " + std::to_string(static_cast<int>(freq)));
    return c;
}

/// Runs `fn` in the every-frame pass of each frame (the frame number is the argument).
struct FrameHook : Behaviour {
    std::function<void(std::uint64_t)> fn;
    void on_frame() override {
        if (fn) fn(time().frame());
    }
};

/// One channel of an interleaved stereo capture.
struct Channel {
    const std::vector<std::int16_t>& pcm;
    int ch;

    std::size_t frames() const { return pcm.size() / 2; }
    double at(std::size_t i) const { return pcm[2 * i + static_cast<std::size_t>(ch)] / 32767.0; }
    /// RMS over sample frames [from, to).
    double rms(std::size_t from, std::size_t to) const {
        to = std::min(to, frames());
        if (to <= from) return 0;
        double s = 0;
        for (std::size_t i = from; i < to; ++i) s += at(i) * at(i);
        return std::sqrt(s / static_cast<double>(to - from));
    }
    double peak(std::size_t from, std::size_t to) const {
        double p = 0;
        for (std::size_t i = from; i < std::min(to, frames()); ++i) p = std::max(p, std::abs(at(i)));
        return p;
    }
    /// Amplitude of the `freq` component over [from, to) (Goertzel).
    double tone(double freq, std::size_t from, std::size_t to) const {
        to = std::min(to, frames());
        double w = 2 * std::numbers::pi * freq / kRate, c = 2 * std::cos(w), s1 = 0, s2 = 0;
        for (std::size_t i = from; i < to; ++i) {
            double s = at(i) + c * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        return 2 * std::sqrt(std::max(0.0, power)) / static_cast<double>(to - from);
    }
    /// First sample frame whose magnitude exceeds `threshold`, or frames() when none does.
    std::size_t onset(double threshold, std::size_t from = 0) const {
        for (std::size_t i = from; i < frames(); ++i)
            if (std::abs(at(i)) > threshold) return i;
        return frames();
    }
};

/// A test world with the audio module rendering into memory, a scene with a camera tagged
/// "MainCamera" at the origin facing +z, and a FrameHook on "Hook".
class AudioWorld {
public:
    explicit AudioWorld(const std::string& objects = "") {
        register_audio_module();
        ComponentRegistry::instance().add<FrameHook>("TestFrameHook");
        AudioSettings s;
        s.output = AudioSettings::Output::Capture;
        install_audio_module(tw_.world(), s);
        std::string scene = R"({"objects": [
            {"name": "Camera", "tag": "MainCamera", "position": [0, 0, 0]},
            {"name": "Hook", "components": [{"type": "TestFrameHook"}]})";
        if (!objects.empty()) scene += "," + objects;
        scene += "]}";
        tw_.load(scene);
    }

    TestWorld& tw() { return tw_; }
    World& world() { return tw_.world(); }
    AudioSystem& audio() { return *tw_->subsystem<AudioSystem>(); }
    AudioSource& source(const std::string& path) { return tw_.get<AudioSource>(path); }
    SceneObject& object(const std::string& path) { return tw_.object(path); }
    /// Runs `fn` in every frame from now on.
    void each_frame(std::function<void(std::uint64_t)> fn) { tw_.get<FrameHook>("Hook").fn = std::move(fn); }
    /// Runs `fn` once, in frame `frame`.
    void at_frame(std::uint64_t frame, std::function<void()> fn) {
        each_frame([frame, fn = std::move(fn)](std::uint64_t f) {
            if (f == frame) fn();
        });
    }
    void step(int frames = 1) { tw_.step(frames); }
    Channel left() { return Channel{audio().captured(), 0}; }
    Channel right() { return Channel{audio().captured(), 1}; }

private:
    TestWorld tw_;
};

}  // namespace dh::test
