// Benchmark of the hinged doors: one frame of a house-sized world (10 x 10 rooms of floor tiles
// and pillars, a door in every other room) while 50 doors swing at once: the routines resume,
// the hinges turn and the physics step carries each door's collider to its new pose.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "interaction/Door.h"
#include "interaction/register.h"
#include "platform/app/runner.h"
#include "platform/physics/module.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/world.h"

namespace dh::bench {
namespace {

using nlohmann::json;

json static_box(Vec3 at, Vec3 size) {
    return {{"name", "Static"},
            {"position", {at.x, at.y, at.z}},
            {"components", json::array({{{"type", "BoxCollider"}, {"size", {size.x, size.y, size.z}}}})}};
}

/// 100 rooms 3 units wide with a floor tile and a pillar each, and `doors` doors (at most 100),
/// alternating hinge sides and widths along x and z; they swing slowly (some 9000 frames a swing).
json door_house(int doors) {
    json objects = json::array();
    constexpr int kRooms = 10;
    constexpr float kRoom = 3;
    for (int x = 0; x < kRooms; ++x)
        for (int z = 0; z < kRooms; ++z) {
            objects.push_back(static_box({kRoom * x + 1.5f, -0.25f, kRoom * z + 1.5f}, {kRoom, 0.5f, kRoom}));
            objects.push_back(static_box({kRoom * x, 1.5f, kRoom * z}, {0.4f, 3, 0.4f}));
        }
    for (int i = 0; i < doors; ++i) {
        const int x = i % kRooms, z = i / kRooms;
        const bool wide_x = i % 2 == 0;
        objects.push_back({{"name", "Door" + std::to_string(i)},
                           {"tag", "Door"},
                           {"position", {kRoom * x + 1.5f, 1.05f, kRoom * z + (wide_x ? 0.0f : 1.5f)}},
                           {"scale", wide_x ? json{1, 2.1, 0.05} : json{0.05, 2.1, 1}},
                           {"components", json::array({{{"type", "BoxCollider"}},
                                                       {{"type", "Door"},
                                                        {"HingeSide", i % 4 < 2 ? "Left" : "Right"},
                                                        {"Speed", 0.05}}})}});
    }
    return {{"objects", objects}};
}

void BM_DoorSwingFrame(benchmark::State& state) {
    const int swinging = static_cast<int>(state.range(0));
    register_physics_module();
    interaction::register_kinds();
    World world;
    world.time().force_frame_time(0.02);
    world.scenes().set_data_root(DH_SOURCE_DIR);
    install_physics_module(world);
    world.scenes().replace(build_scene(world, door_house(50), "<bench doors>", "doors"));
    std::vector<interaction::Door*> doors;
    for (auto& o : world.scene().roots())
        if (auto d = o->get<interaction::Door>()) doors.push_back(d.get());
    world.step(0);  // the doors hang from their hinges
    auto start_swings = [&] {
        for (int i = 0; i < swinging; ++i)
            if (!doors[static_cast<std::size_t>(i)]->Running) doors[static_cast<std::size_t>(i)]->open_now();
    };
    start_swings();
    for (int i = 0; i < 10; ++i) world.step(0);
    std::int64_t frames = 0;
    for (auto _ : state) {
        world.step(0);
        if (++frames % 100 == 0) {  // a door that has come to rest swings back at once
            state.PauseTiming();
            start_swings();
            state.ResumeTiming();
        }
    }
    int running = 0;
    for (auto* d : doors) running += d->Running ? 1 : 0;
    state.counters["doors"] = static_cast<double>(doors.size());
    state.counters["swinging"] = running;
}
BENCHMARK(BM_DoorSwingFrame)->Arg(50)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dh::bench
