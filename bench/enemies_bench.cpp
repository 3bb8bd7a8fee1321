// The stalker's every-frame step in the house-sized physics world: the view test, the eye-point
// line cast through the rooms and the move with its obstacle ray. The world is not stepped and the
// stalker walks at speed 0, so each iteration is the same step from the same place.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/house_world.h"
#include "enemies/EnemyScript.h"
#include "platform/app/register_all.h"
#include "platform/app/runner.h"
#include "platform/audio/audio_clip.h"
#include "platform/physics/module.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/world.h"

namespace dh::bench {
namespace {

using nlohmann::json;

/// The house with a stalker 20 units from the player down a row of rooms; `facing` turns the
/// player towards it (seen: the line cast and a log line) or away (walking: the obstacle ray).
class StalkerHouse {
public:
    explicit StalkerHouse(bool facing) {
        register_all();
        register_house_kinds();
        world_.scenes().set_data_root(DH_SOURCE_DIR);
        world_.log().set_stderr(false);
        world_.log().set_keep_lines(false);
        install_physics_module(world_);
        json doc = house_scene();
        doc["objects"].push_back(
            {{"name", "Enemy"},
             {"position", {1.5, 0.1, 24.5}},
             {"rotation", {0, 180, 0}},
             {"components",
              {{{"type", "RigidBody"}, {"use_gravity", false}, {"freeze_rotation", true}},
               {{"type", "CapsuleCollider"}, {"radius", 0.3}, {"height", 2.6}, {"center", {0, 1.2, 0}}},
               {{"type", "EnemyScript"}, {"followDistance", 0}, {"speed", 0}}}}});
        // The player in the room centre at (1.5, 4.5), the stalker 20 units down the same row of
        // rooms, where nothing stands between them.
        for (auto& o : doc["objects"])
            if (o["name"] == "Player") {
                o["position"] = {1.5, 0, 4.5};
                o["rotation"] = {0, facing ? 0 : 180, 0};
            }
        world_.scenes().replace(build_scene(world_, doc, "<bench stalker house>", "house"));
        world_.step(0.02);  // first-frame hooks and the physics world's first step
        stalker_ = world_.find("Enemy")->get<enemies::EnemyScript>().get();
        // A short silent sting: the sighting needs a clip (no audio module here, so nothing sounds).
        stalker_->enemySightedSFX = std::make_shared<AudioClip>(std::vector<std::int16_t>(480), 1, 48000);
        stalker_->on_frame();
    }
    enemies::EnemyScript& stalker() { return *stalker_; }

private:
    World world_;
    enemies::EnemyScript* stalker_ = nullptr;
};

void BM_StalkerFrame(benchmark::State& state) {
    const bool seen = state.range(0) == 1;
    static StalkerHouse watched(true), unwatched(false);
    enemies::EnemyScript& s = seen ? watched.stalker() : unwatched.stalker();
    for (auto _ : state) {
        s.on_frame();
        benchmark::DoNotOptimize(s.isVisible);
    }
    state.counters["seen"] = s.isVisible;
    state.counters["off_screen"] = s.isOffScreen;
    state.SetLabel(seen ? "watched: view tests, line cast, drain" : "unwatched: view test, obstacle ray, move");
}
BENCHMARK(BM_StalkerFrame)->Arg(0)->Arg(1);

}  // namespace
}  // namespace dh::bench
