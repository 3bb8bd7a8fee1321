#pragma once
// Scenes and a fixture for the game core tests: a small play scene with everything MainGame
// looks up, a music scene, and input presses that go down in exactly one frame.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/GameGlobals.h"
#include "platform/app/register_all.h"
#include "platform/app/runner.h"
#include "platform/render/mesh_renderer.h"
#include "tests/support/presses.h"
#include "tests/support/test_world.h"

namespace dh::test {

/// A play scene: "MainCamera" first, with MainGame before HUDDisplay and its five overlays, the
/// ambient light (intensity 0.8, switched off in the data) and the flashlight; then "Main", the
/// player body on a floor with its four reference points, two flashlight sounds and
/// "ShockEffects", all of which MainGame's creation looks up from the first object of the file.
inline nlohmann::json play_scene() {
    return nlohmann::json::parse(R"({"objects": [
        {"name": "MainCamera", "position": [0, 1.6, 0],
         "components": [{"type": "MainGame"}, {"type": "HUDDisplay", "shockColor": [1, 0.2, 0.1, 0.25]}],
         "children": [
            {"name": "fadeScreen", "components": [{"type": "MeshRenderer",
                "material": {"kind": "transparent", "colors": {"_TintColor": [0.5, 0.5, 0.5, 0.5]}}}]},
            {"name": "flashScreen", "active": false, "components": [{"type": "MeshRenderer",
                "material": {"kind": "transparent", "colors": {"_TintColor": [0.5, 0.5, 0.5, 0.5]}}}]},
            {"name": "shockImage", "components": [{"type": "MeshRenderer",
                "material": {"kind": "transparent", "colors": {"_TintColor": [0.5, 0.5, 0.5, 0.5]}}}]},
            {"name": "gameOver"},
            {"name": "exitGame"},
            {"name": "playerAmbientLight", "active": false,
             "components": [{"type": "Light", "kind": "point", "intensity": 0.8}]},
            {"name": "null", "children": [
                {"name": "flashlight", "components": [{"type": "Light", "kind": "spot", "intensity": 2}]}]}]},
        {"name": "Main"},
        {"name": "Player", "components": [{"type": "CharacterBody", "detect_collisions": false}],
         "children": [{"name": "refLeft", "position": [-1, 1, 0]}, {"name": "refRight", "position": [1, 1, 0]},
                      {"name": "refFront", "position": [0, 1, 1]}, {"name": "refBack", "position": [0, 1, -1]}]},
        {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
        {"name": "Sounds", "children": [
            {"name": "flashlight", "components": [
                {"type": "AudioSource", "clip": "assets/sounds/footstep_wood_1.json"},
                {"type": "AudioSource", "clip": "assets/sounds/footstep_wood_2.json"}]}]},
        {"name": "ShockEffects"}]})");
}

/// The description of the object at a slash path in a scene document (for edits).
inline nlohmann::json& object_at(nlohmann::json& doc, std::string_view path) {
    nlohmann::json* list = &doc["objects"];
    nlohmann::json* found = nullptr;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        found = nullptr;
        for (auto& o : *list)
            if (o["name"] == name) found = &o;
        if (!found) throw std::runtime_error("fixture has no object " + std::string(name));
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (!path.empty()) list = &(*found)["children"];
    }
    return *found;
}

/// The play scene's "MainCamera" with HUDDisplay and its overlays only: nothing else writes the
/// HUD's fields.
inline nlohmann::json hud_scene() {
    nlohmann::json doc = play_scene();
    nlohmann::json camera = object_at(doc, "MainCamera");
    camera["components"].erase(0);
    return {{"objects", nlohmann::json::array({camera})}};
}

/// Takes the object at a slash path out of a scene document.
inline void remove_object(nlohmann::json& doc, std::string_view path) {
    std::size_t slash = path.rfind('/');
    nlohmann::json& list =
        slash == std::string_view::npos ? doc["objects"] : object_at(doc, path.substr(0, slash))["children"];
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]["name"] == name) {
            list.erase(i);
            return;
        }
    throw std::runtime_error("fixture has no object " + std::string(path));
}

/// Takes the first component of `type` off the object at `path`.
inline void remove_component(nlohmann::json& doc, std::string_view path, std::string_view type) {
    nlohmann::json& list = object_at(doc, path)["components"];
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]["type"] == type) {
            list.erase(i);
            return;
        }
    throw std::runtime_error("fixture has no component " + std::string(type));
}

/// A test world with every engine module installed (headless), a fresh GameGlobals and presses
/// that go down in the next frame and up in the one after.
class CoreTest : public ::testing::Test {
public:
    CoreTest() {
        register_all();
        install_modules(tw.world(), RunOptions{});
        tw->set_input_feed(presses_.feed());
    }

    void load(const nlohmann::json& doc) { tw.load(doc.dump()); }

    /// The key goes down in the next frame and up in the frame after it.
    void press(Key k) {
        presses_.key(k);
    }
    void press_pointer(int i) {
        presses_.pointer(i);
    }
    void press_pad(int i) {
        presses_.pad(i);
    }
    /// Presses `k` and runs the frame in which it goes down.
    void frame_with(Key k) {
        press(k);
        tw.step();
    }

    /// The "_TintColor" an overlay's renderer draws with.
    Color tint(const std::string& path) { return tw.get<MeshRenderer>(path).material()->get_color("_TintColor"); }
    bool active(const std::string& path) { return tw.object(path).active_in_scene(); }

    TestWorld tw;

private:
    Presses presses_;
};

/// How many frames of `dt` it takes to bring `value` from `start` to `limit` or below (`or_equal`)
/// or strictly below, stepping in float as the game does.
inline int frames_to_fall(float start, float rate, float dt, float limit, bool or_equal) {
    float v = start;
    int n = 0;
    do {
        v -= rate * dt;
        ++n;
    } while (or_equal ? !(v <= limit) : !(v < limit));
    return n;
}

}  // namespace dh::test
