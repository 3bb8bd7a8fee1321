#pragma once
// Shared set-up of the scripted-event tests: a headless world with every module installed, the
// sounds started each frame (from the trace), a body that is carried into trigger volumes, and
// scene pieces built as JSON values.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/GameGlobals.h"
#include "platform/app/register_all.h"
#include "platform/app/runner.h"
#include "interaction/Door.h"
#include "platform/audio/audio_source.h"
#include "platform/scene/behaviour.h"
#include "tests/support/test_world.h"

namespace dh::test {


using Json = nlohmann::json;

/// One sound started on a source, as the trace reports it.
struct Heard {
    std::uint64_t frame = 0;
    double time = 0;
    std::string source;
    std::string clip;
    float volume = 0;
};

namespace piece {

/// A short tone, synthesised quickly.
inline Json clip(double freq = 440) {
    return {{"length", 0.1}, {"layers", Json::array({{{"type", "tone"}, {"freq", freq}}})}};
}

/// An object with one audio source.
inline Json source(const std::string& name) {
    return {{"name", name}, {"components", Json::array({{{"type", "AudioSource"}}})}};
}

/// A plain object, on or off.
inline Json thing(const std::string& name, bool active = true) { return {{"name", name}, {"active", active}}; }

/// A box trigger volume 2 units wide at `x` (on the line z = 0) carrying `behaviour`.
inline Json volume(const std::string& name, double x, Json behaviour) {
    return {{"name", name},
            {"position", {x, 1, 0}},
            {"components", Json::array({{{"type", "BoxCollider"}, {"is_trigger", true}, {"size", {2, 2, 2}}},
                                        std::move(behaviour)})}};
}

/// The body carried into the volumes: a kinematic sphere, far from everything at first.
inline Json body() {
    return {{"name", "Body"},
            {"position", {0, 1, -50}},
            {"components", Json::array({{{"type", "RigidBody"}, {"is_kinematic", true}, {"use_gravity", false}},
                                        {{"type", "SphereCollider"}, {"radius", 0.2}}})}};
}

/// A door of one by two units. It counts its completed swings (a limit it never reaches).
inline Json door(const std::string& name, double x) {
    return {{"name", name},
            {"position", {x, 1, 5}},
            {"scale", {1, 2, 0.1}},
            {"components", Json::array({{{"type", "Door"}, {"TimesMoveable", 1000}}})}};
}

inline Json scene(Json objects) { return {{"objects", std::move(objects)}}; }

}  // namespace piece

/// A headless world for the scripted events, with a fresh GameGlobals.
class EventsTest : public ::testing::Test {
public:
    EventsTest() {
        register_all();
        install_modules(tw.world(), RunOptions{});
        tw->trace().set_listener([this](const nlohmann::json& e) {
            if (e.value("event", "") != "sound") return;
            auto text = [&e](const char* key) { return e.contains(key) && e[key].is_string() ? e[key].get<std::string>() : ""; };
            heard_.push_back(Heard{e.value("frame", std::uint64_t{0}), e.value("t", 0.0) - start_time_, text("source"),
                                   text("clip"), e.value("volume", 0.0f)});
        });
        tw->set_input_feed([this](World& w) {
            if (released_) w.input().set_key(*released_, false);
            released_ = pressed_;
            if (pressed_) w.input().set_key(*pressed_, true);
            pressed_.reset();
        });
    }

    void load(const Json& doc, const std::string& name = "test") {
        tw.load(doc.dump(), name);
        start_time_ = tw->time().time();
        heard_.clear();
        doors_.clear();
        // Doors hang themselves from a new pivot on their first frame: keep them by name.
        for (const auto& root : tw->scene().roots())
            if (auto d = root->get<interaction::Door>()) doors_.emplace_back(root->name(), d);
    }
    void step(int frames = 1) { tw.step(frames); }
    /// Runs frames until `seconds` of game time have passed since the scene was loaded.
    void run_until(double seconds) {
        while (now() < seconds - 1e-9) step();
    }
    double now() { return tw->time().time() - start_time_; }

    /// Carries the body into the volume at `path` and runs the frame that reports the entry;
    /// returns the game time of that frame (since the load).
    double enter(const std::string& path, const std::string& body = "Body") {
        object(body).placement().set_position(object(path).placement().position());
        step();
        return now();
    }
    /// Carries the body far away again and runs the frames that report the exit.
    void leave(const std::string& body = "Body") {
        object(body).placement().set_position(Vec3(0, 1, -50));
        step(2);
    }

    /// Runs the frame in which `key` goes down; it goes up in the next one.
    void press(Key key) {
        pressed_ = key;
        step();
    }

    SceneObject& object(const std::string& path) { return tw.object(path); }
    bool on(const std::string& path) { return tw.object(path).active_in_scene(); }
    template <class T>
    T& get(const std::string& path) {
        return tw.get<T>(path);
    }
    std::int32_t key(const char* name) { return tw->prefs().get_int(name); }
    float fkey(const char* name) { return tw->prefs().get_float(name); }

    /// Sounds started on the sources of the object at `path` since the last load.
    std::vector<Heard> heard_from(const std::string& path) const {
        std::vector<Heard> out;
        for (const auto& h : heard_)
            if (h.source == path) out.push_back(h);
        return out;
    }
    /// The door behaviour of the root object `name` as loaded.
    interaction::Door& door(const std::string& name) {
        for (auto& [n, d] : doors_)
            if (n == name) return *d;
        throw std::runtime_error("no door " + name);
    }
    /// Lets every swing under way finish, then tells how many swings the door has completed.
    int swings(const std::string& name) {
        for (int i = 0; i < 400 && door(name).Running; ++i) step();
        return door(name).n;
    }
    /// True when the door stands open (its hinge at the end rotation).
    bool door_open(const std::string& name) {
        swings(name);
        interaction::Door& d = door(name);
        return glm::abs(glm::dot(d.hinge->placement().rotation(), d.EndRot)) > 0.9999f;
    }

    TestWorld tw;

private:
    std::vector<Heard> heard_;
    std::vector<std::pair<std::string, Ref<interaction::Door>>> doors_;
    double start_time_ = 0;
    std::optional<Key> pressed_, released_;
};

}  // namespace dh::test
