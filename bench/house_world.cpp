/*
 * Builds the benchmark house purely as data: house_scene() fills one JSON array of objects and
 * creates nothing in a world, leaving that to whoever builds the document. Solid boxes and trigger
 * volumes both come from box(), while the ceiling, crates and player are written out in place. The
 * volumes name the kind BenchTriggerCounter, so register_house_kinds() belongs before the scene is
 * built. Random placement uses a fixed seed.
 */
#include "bench/house_world.h"

#include <random>
#include <string>

#include "platform/base/math.h"
#include "platform/scene/registry.h"

namespace dh::bench {

using nlohmann::json;

void register_house_kinds() { ComponentRegistry::instance().add<BenchTriggerCounter>("BenchTriggerCounter"); }

namespace {

json box(const std::string& name, Vec3 at, Vec3 size, bool trigger = false) {
    json c = {{"type", "BoxCollider"}, {"size", {size.x, size.y, size.z}}};
    if (trigger) c["is_trigger"] = true;
    // json::array keeps the components a list even with a single entry, which the push_back for a
    // trigger's second component relies on.
    json o = {{"name", name}, {"position", {at.x, at.y, at.z}}, {"components", json::array({c})}};
    if (trigger) {
        o["components"].push_back({{"type", "BenchTriggerCounter"}});
        o["layer"] = "Default";
    }
    return o;
}

}  // namespace

/// A 30 x 30 house of 10 x 10 rooms 3 units wide, walls standing at the room corners.
json house_scene() {
    json objects = json::array();
    constexpr int kRooms = 10;
    constexpr float kRoom = 3;
    // The first tile is centred at 1.5 and spans 0 to 3; 0.5 thick around y = -0.25, its top lies
    // at y = 0, where the player starts.
    for (int x = 0; x < kRooms; ++x)
        for (int z = 0; z < kRooms; ++z)
            objects.push_back(box("Floor", {kRoom * x + 1.5f, -0.25f, kRoom * z + 1.5f}, {kRoom, 0.5f, kRoom}));
    // Inclusive bounds, as 10 rooms in a row have 11 corners: 121 pillars, each reaching from y =
    // 0 to the ceiling at 3.
    for (int x = 0; x <= kRooms; ++x)
        for (int z = 0; z <= kRooms; ++z)
            objects.push_back(box("Pillar", {kRoom * x, 1.5f, kRoom * z}, {0.4f, 3, 0.4f}));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> jitter(-0.6f, 0.6f);
    for (int i = 0; i < 80; ++i) {  // furniture against the room corners, off the walking loop
        // Rooms are drawn independently, so several pieces can land in the same room and overlap.
        const int x = static_cast<int>(rng() % kRooms), z = static_cast<int>(rng() % kRooms);
        objects.push_back(box("Furniture", {kRoom * x + 0.6f, 0.4f, kRoom * z + 2.4f + 0.1f * jitter(rng)}, {0.8f, 0.8f, 0.5f}));
    }
    // The ceiling: one mesh of 24 x 24 quads.
    constexpr int kGrid = 24;
    json vertices = json::array(), triangles = json::array();
    for (int j = 0; j <= kGrid; ++j)
        for (int i = 0; i <= kGrid; ++i) vertices.push_back({30.0f * i / kGrid, 3.0f, 30.0f * j / kGrid});
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            // Vertices lie in rows of 25, so the first quad has a = 0, b = 1, c = 25, d = 26 and
            // yields triangles 0, 1, 26 and 0, 26, 25.
            const int a = j * (kGrid + 1) + i, b = a + 1, c = a + kGrid + 1, d = c + 1;
            for (int v : {a, b, d, a, d, c}) triangles.push_back(v);  // facing down, into the house
        }
    objects.push_back({{"name", "Ceiling"},
                       {"components", json::array({{{"type", "MeshCollider"}, {"vertices", vertices}, {"triangles", triangles}}})}});
    // Twenty trigger volumes: half of them on the player's loop.
    for (int i = 0; i < 10; ++i) objects.push_back(box("Story", {1.5f + 3.0f * (2 * i % 9), 1, 1.5f}, {1.5f, 2, 1.5f}, true));
    // Two rows of five, at z = 7.5 and 10.5, well inside the walking loop, whose sides run along
    // 1.5 and 25.5.
    for (int i = 0; i < 10; ++i) objects.push_back(box("Scare", {7.5f + 3.0f * (i % 5), 1, 7.5f + 3.0f * (i / 5)}, {2, 2, 2}, true));
    for (int i = 0; i < 10; ++i)
        objects.push_back({{"name", "Crate"},
                           {"position", {7.5f + 3.0f * (i % 5), 2.0f, 16.5f + 3.0f * (i / 5)}},
                           {"components", json::array({{{"type", "BoxCollider"}, {"size", {0.5, 0.5, 0.5}}},
                                                       {{"type", "RigidBody"}, {"mass", 2}}})}});
    objects.push_back({{"name", "Player"},
                       {"tag", "Player"},
                       {"position", {1.5, 0, 1.5}},
                       {"components", json::array({{{"type", "CharacterBody"}, {"material", "Player"}}, {{"type", "CharacterMotor"}}})},
                       {"children", json::array({{{"name", "Trigger"},
                                                  {"position", {0, 1, 0}},
                                                  {"components", json::array({{{"type", "CapsuleCollider"},
                                                                               {"is_trigger", true},
                                                                               {"radius", 0.6},
                                                                               {"height", 2.4}}})}}})}});
    return {{"objects", objects}};
}

}  // namespace dh::bench
