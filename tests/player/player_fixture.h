#pragma once
// Shared set-up of the player behaviour tests: a headless world with every module installed
// (and so a registry of its own), the sounds started each frame (from the trace), scripted input
// per frame, and small scene pieces as JSON text.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/GameGlobals.h"
#include "platform/app/register_all.h"
#include "platform/app/runner.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/character_body.h"
#include "platform/physics/character_motor.h"
#include "platform/render/light.h"
#include "tests/support/test_world.h"

namespace dh::test {

using core::GameGlobals;

/// One sound started on a source (play or one-shot), as the trace reports it.
struct HeardSound {
    std::uint64_t frame = 0;
    double time = 0;
    std::string source;  ///< path of the source's object
    float volume = 0;
};

/// A headless world ready for game scenes, with the sounds it plays recorded.
class PlayerWorld {
public:
    explicit PlayerWorld(double dt = 0.02) : tw_(dt) {
        register_all();
        install_modules(tw_.world(), RunOptions{});
        tw_->trace().set_listener([this](const nlohmann::json& e) {
            if (e.value("event", "") != "sound") return;
            heard_.push_back(HeardSound{e.value("frame", std::uint64_t{0}), e.value("t", 0.0),
                                        e.value("source", std::string()), e.value("volume", 0.0f)});
        });
        tw_->set_input_feed([this](World& w) {
            if (feed_) feed_(w.input(), w.time().frame());
        });
    }

    TestWorld& tw() { return tw_; }
    World* operator->() { return &tw_.world(); }
    void load(const std::string& json) { tw_.load(json); }
    void step(int frames = 1) { tw_.step(frames); }
    SceneObject& object(const std::string& path) { return tw_.object(path); }
    template <class T>
    T& get(const std::string& path) {
        return tw_.get<T>(path);
    }
    std::uint64_t frame() { return tw_->time().frame(); }

    /// Sets the input of every following frame: called after the frame's edges were cleared,
    /// with the number of the frame being run (the first frame is 1).
    void on_input(std::function<void(Input&, std::uint64_t)> feed) { feed_ = std::move(feed); }
    /// Sets the input of the next frame only; later frames keep the held state.
    void next_input(std::function<void(Input&)> once) {
        on_input([once, this, at = frame() + 1](Input& in, std::uint64_t f) {
            if (f == at) once(in);
        });
    }

    const std::vector<HeardSound>& heard() const { return heard_; }
    /// Sounds started on the sources of the object at `path`.
    std::vector<HeardSound> heard_from(const std::string& path) const {
        std::vector<HeardSound> out;
        for (const auto& h : heard_)
            if (h.source == path) out.push_back(h);
        return out;
    }
    void clear_heard() { heard_.clear(); }

private:
    TestWorld tw_;
    std::vector<HeardSound> heard_;
    std::function<void(Input&, std::uint64_t)> feed_;
};

/// The player tests' fixture: each builds its own worlds, and each world its own registry.
using PlayerTest = ::testing::Test;

namespace scene {

/// A short click (0.1 s) and a long tone (2 s), as inline recipes.
inline const std::string kShortClip = R"({"length": 0.1, "layers": [{"type": "tone", "freq": 880}]})";
inline const std::string kLongClip = R"({"length": 2.0, "layers": [{"type": "tone", "freq": 220}]})";

/// A flat floor whose top is at y = 0.
inline const std::string kFloor =
    R"({"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [60, 1, 60]}]})";

/// An audio source component holding `clip`.
inline std::string source(const std::string& clip = kShortClip) {
    return R"({"type": "AudioSource", "clip": )" + clip + "}";
}

/// A scene document from a list of objects.
inline std::string with(const std::vector<std::string>& objects) {
    std::string out = R"({"objects": [)";
    bool first = true;
    for (const auto& o : objects) {
        out += (first ? "" : ",\n") + o;
        first = false;
    }
    return out + "]}";
}

}  // namespace scene

}  // namespace dh::test
