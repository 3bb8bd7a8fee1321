#pragma once
// Scenes and a fixture for the enemy tests: a world with every module installed (headless,
// real physics at 0.02 s), the sounds it starts recorded from the trace, and a stalker scene
// built as data: the player ("Player", facing +z at the origin, with the volume "Trigger" around
// it) and the stalker ("Enemy", a rigid body without gravity carrying EnemyScript).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "enemies/EnemyScript.h"
#include "enemies/StaticScreen.h"
#include "platform/render/camera.h"
#include "tests/core/core_fixture.h"

namespace dh::test {

using nlohmann::json;

/// One sound started, as the trace reports it.
struct Sound {
    std::uint64_t frame = 0;
    json source;  ///< the source's object path, null for a sound played at a point
    json position;
    float volume = 0;
};

class EnemyTest : public CoreTest {
public:
    EnemyTest() {
        tw->trace().set_listener([this](const json& e) {
            if (e.value("event", "") != "sound") return;
            sounds.push_back(Sound{e.value("frame", std::uint64_t{0}), e.value("source", json()),
                                   e.value("position", json()), e.value("volume", 0.0f)});
        });
    }
    std::uint64_t frame() { return tw->time().frame(); }
    /// How many log lines so far read exactly `text`.
    int count_logged(const std::string& text) {
        int n = 0;
        for (const auto& t : tw.log_texts()) n += t == text;
        return n;
    }

    std::vector<Sound> sounds;
};

/// Every corner of the static overlay's quad projects onto the corner of the camera's view it
/// stands for, `distance` ahead.
inline void expect_overlay_covers_view(TestWorld& tw, const std::string& camera, const std::string& overlay) {
    const Camera& cam = tw.get<Camera>(camera);
    const Placement& at = tw.object(overlay).placement();
    const enemies::StaticScreen& s = tw.get<enemies::StaticScreen>(overlay);
    ASSERT_EQ(s.verts.size(), 4u);
    const Vec2 expected[] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        Vec3 v = cam.world_to_viewport_point(at.transform_point(s.verts[i]));
        EXPECT_NEAR(v.x, expected[i].x, 1e-4f) << i;
        EXPECT_NEAR(v.y, expected[i].y, 1e-4f) << i;
        EXPECT_NEAR(v.z, s.distance, 1e-4f) << i;
    }
}

namespace scene {

/// A short sting as an inline recipe.
inline json sting() { return json::parse(R"({"length": 0.2, "layers": [{"type": "tone", "freq": 660}]})"); }

/// The player: an empty object at the origin turned by `yaw`, with the trigger volume "Trigger"
/// around where its body would be.
inline json player(float yaw = 0) {
    return {{"name", "Player"},
            {"tag", "Player"},
            {"rotation", {0, yaw, 0}},
            {"children",
             {{{"name", "Trigger"},
               {"components", {{{"type", "BoxCollider"}, {"is_trigger", true}, {"size", {1, 2.2, 1}}, {"center", {0, 0.9, 0}}}}}}}}};
}

/// The stalker at `position` turned by `yaw`, with `fields` set on its EnemyScript.
inline json stalker(std::vector<float> position, float yaw = 0, json fields = json::object()) {
    json script = {{"type", "EnemyScript"}, {"enemySightedSFX", sting()}};
    script.update(fields);
    return {{"name", "Enemy"},
            {"position", position},
            {"rotation", {0, yaw, 0}},
            {"components",
             {{{"type", "RigidBody"}, {"use_gravity", false}, {"freeze_rotation", true}},
              {{"type", "CapsuleCollider"}, {"radius", 0.3}, {"height", 2}, {"center", {0, 0.9, 0}}},
              script}}};
}

/// A static box collider.
inline json box(const std::string& name, std::vector<float> position, std::vector<float> size, float yaw = 0,
                bool active = true) {
    return {{"name", name},
            {"active", active},
            {"position", position},
            {"rotation", {0, yaw, 0}},
            {"components", {{{"type", "BoxCollider"}, {"size", size}}}}};
}

/// A scene document of these objects.
inline json objects(std::vector<json> list) { return {{"objects", list}}; }

/// The point `distance` away from the origin on the ground, `degrees` off the +z axis towards +x.
inline std::vector<float> around(float degrees, float distance) {
    float a = degrees * 0.017453292f;
    return {distance * std::sin(a), 0, distance * std::cos(a)};
}

/// The angle off the line of view whose cosine is `view`.
inline float angle_for_view(float view) { return std::acos(view) / 0.017453292f; }

}  // namespace scene

}  // namespace dh::test
