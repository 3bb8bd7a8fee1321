// Benchmarks of the physics module in a house-sized world: a few hundred static boxes (floor
// tiles, pillars, furniture), a triangle-mesh ceiling, twenty trigger volumes, the player body
// walking a loop through them and ten crates that are dropped again and again.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/house_world.h"
#include "platform/app/runner.h"
#include "platform/physics/character_motor.h"
#include "platform/physics/module.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/behaviour.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/world.h"

namespace dh::bench {
namespace {

using nlohmann::json;

/// The house, running, with the player walking a loop along the room centres.
class House {
public:
    // Both kinds of registration come before build_scene, which has to know the component types
    // the document names. The pointers are looked up once and kept, so the scene must not be
    // replaced afterwards; the player and its motor are taken to exist, and crates are sought
    // among the root objects only.
    House() {
        register_physics_module();
        register_house_kinds();
        world_.scenes().set_data_root(DH_SOURCE_DIR);
        install_physics_module(world_);
        world_.scenes().replace(build_scene(world_, house_scene(), "<bench house>", "house"));
        physics_ = &physics(world_);
        player_ = world_.find("Player").get();
        motor_ = player_->get<CharacterMotor>().get();
        for (auto& crate : world_.scene().roots())
            if (crate->name() == "Crate") crates_.push_back(crate->get<RigidBody>().get());
    }

    /// One fixed step with the player's input and the crates' drops set first.
    void step() {
        const Vec3 corners[4] = {{1.5f, 0, 1.5f}, {25.5f, 0, 1.5f}, {25.5f, 0, 25.5f}, {1.5f, 0, 25.5f}};
        Vec3 to = corners[corner_] - player_->placement().position();
        // Height is ignored, so a body standing above or below y = 0 can still reach a corner.
        to.y = 0;
        // The new corner takes effect on the next step; this one still heads for the corner just
        // reached.
        if (glm::length(to) < 0.3f) corner_ = (corner_ + 1) % 4;
        // Normalizing a zero vector would give NaN, so a player exactly on the target gets no
        // input.
        motor_->input_move = glm::length(to) > 1e-4f ? glm::normalize(to) : Vec3(0);
        // 150 steps of 0.02 s make a drop every 3 simulated seconds, each from wherever the crate
        // lies by then.
        if (++steps_ % 150 == 0)
            for (RigidBody* c : crates_) {
                c->set_position(c->object().placement().position() + Vec3(0, 2, 0));
                c->set_angular_velocity({3, 1, 2});
            }
        physics_->fixed_step(world_, 0.02f);
    }

    World& world() { return world_; }
    Physics& physics_service() { return *physics_; }

private:
    // Owns the objects that the raw pointers below refer to.
    World world_;
    Physics* physics_ = nullptr;
    SceneObject* player_ = nullptr;
    CharacterMotor* motor_ = nullptr;
    std::vector<RigidBody*> crates_;
    int corner_ = 1;
    int steps_ = 0;
};

House& house() {
    // Built on first use and shared by both benchmarks, so player, crates and trigger counts carry
    // over from one run to the next.
    static House h;
    return h;
}

void BM_RayCastHouse(benchmark::State& state) {
    House& h = house();
    for (int i = 0; i < 100; ++i) h.step();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<Ray> rays;
    for (int i = 0; i < 256; ++i) {
        const Vec3 origin(1.5f + 3.0f * static_cast<float>(rng() % 10), 1.5f, 1.5f + 3.0f * static_cast<float>(rng() % 10));
        // Pitch stays within 0.3 rad of level, and the direction built from the two angles has
        // unit length.
        const float yaw = 6.2831853f * u(rng), pitch = 0.6f * (u(rng) - 0.5f);
        rays.push_back({origin, {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)}});
    }
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        // The index wraps, so the 256 prepared rays are reused in order however many iterations
        // run.
        auto hit = h.physics_service().raycast(rays[i++ % rays.size()], 10);
        hits += hit ? 1 : 0;
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RayCastHouse);

void BM_PhysicsStepHouse(benchmark::State& state) {
    House& h = house();
    const Physics::Counts n = h.physics_service().counts();
    for (auto _ : state) h.step();
    // The counters are never cleared, so this total covers every step the shared house has taken,
    // not just this run's.
    int events = 0;
    for (auto& o : h.world().scene().roots())
        if (auto c = o->get<BenchTriggerCounter>()) events += c->enters + c->exits;
    state.counters["static"] = n.static_colliders;
    state.counters["triggers"] = n.triggers;
    state.counters["bodies"] = n.rigid_bodies;
    state.counters["trigger_events"] = events;
}
BENCHMARK(BM_PhysicsStepHouse);

}  // namespace
}  // namespace dh::bench
