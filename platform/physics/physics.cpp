/*
 * Hands the physics service's calls to the PhysicsCore it owns, and keeps what the core leaves
 * out: reading the layer matrix from JSON and the blend factor for drawing between steps. Each
 * fixed step runs the simulation in the core; render() then works out how much game time is left
 * over since the last step. The physics() lookup throws when the world has no such service, so
 * callers get a reference they need not test.
 */
#include "platform/physics/physics.h"

#include <stdexcept>

#include "platform/physics/physics_core.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/world.h"

namespace dh {

Physics::Physics(World& world) : core_(std::make_unique<detail::PhysicsCore>(world, *this)) {}

Physics::~Physics() = default;

std::optional<RaycastHit> Physics::raycast(const Ray& ray, float max_distance, LayerMask mask, QueryTriggers triggers) {
    return core_->raycast(ray.origin, ray.direction, max_distance, mask, triggers);
}

std::optional<RaycastHit> Physics::raycast(Vec3 origin, Vec3 direction, float max_distance, LayerMask mask,
                                           QueryTriggers triggers) {
    return core_->raycast(origin, direction, max_distance, mask, triggers);
}

std::optional<RaycastHit> Physics::linecast(Vec3 from, Vec3 to, LayerMask mask, QueryTriggers triggers) {
    // The direction need not be unit length, since the core normalises it. The segment's length is
    // the reach, so two equal points give no hit.
    return core_->raycast(from, to - from, glm::length(to - from), mask, triggers);
}

bool Physics::queries_hit_triggers() const { return core_->queries_hit_triggers; }
void Physics::set_queries_hit_triggers(bool on) { core_->queries_hit_triggers = on; }

// A layer outside 0 to 31 meets nothing; the check also keeps such a number away from the core's
// matrix lookup.
bool Physics::layers_collide(int a, int b) const {
    return a >= 0 && a < 32 && b >= 0 && b < 32 && core_->layers_collide(a, b);
}

void Physics::set_layers_collide(int a, int b, bool collide) { core_->set_layers_collide(a, b, collide); }

void Physics::read_collision_matrix(const Json& section, const std::string& file, const Layers& layers) {
    auto fail = [&](const std::string& where, const std::string& what) {
        throw SceneError(file + ": /collision_matrix" + where + ": " + what);
    };
    if (!section.is_object()) fail("", "expected {\"ignore\": [[layer, layer], ...]}");
    for (auto& [key, value] : section.items())
        if (key != "ignore") fail("", "unknown key \"" + key + "\" (expected: ignore)");
    if (!section.contains("ignore")) return;
    const Json& pairs = section["ignore"];
    if (!pairs.is_array()) fail("/ignore", "expected a list of [layer, layer] pairs");
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const std::string at = "/ignore/" + std::to_string(i);
        const Json& pair = pairs[i];
        if (!pair.is_array() || pair.size() != 2) fail(at, "expected [layer, layer]");
        int layer[2];
        for (int k = 0; k < 2; ++k) {
            const Json& l = pair[static_cast<std::size_t>(k)];
            const std::string here = at + "/" + std::to_string(k);
            if (l.is_string()) {
                auto index = layers.index_of(l.get<std::string>());
                if (!index) fail(here, "unknown layer \"" + l.get<std::string>() + "\"");
                layer[k] = *index;
            } else if (l.is_number_integer() && integer_problem(l, 0, 31).empty()) {
                layer[k] = l.get<int>();
            } else {
                fail(here, "expected a layer name or a number from 0 to 31");
            }
        }
        // Each pair takes effect as soon as it is read: if entry 2 throws, entries 0 and 1 stay
        // applied.
        set_layers_collide(layer[0], layer[1], false);
    }
}

Vec3 Physics::gravity() const { return core_->gravity(); }
void Physics::set_gravity(Vec3 g) { core_->set_gravity(g); }

Physics::Counts Physics::counts() {
    // Components enabled since the last step may still wait in the core's queues; flushing first
    // makes the counts include them.
    core_->flush();
    return core_->counts();
}

void Physics::fixed_step(World&, float dt) { core_->step(dt); }

void Physics::render(World& world) {
    // Mirrors the world's fixed-step clock to know how far past the last step this frame is.
    const Time& t = world.time();
    const std::int64_t step_ns = Time::to_ns(t.fixed_delta());
    if (step_ns <= 0) return;
    if (t.scale() > 0) {
        // With a 20 ms step, a 50 ms frame that ran 2 steps leaves 10 ms, so alpha becomes 0.5.
        // While the time scale is 0 the remainder is left alone and the blend factor holds still.
        accum_ns_ += Time::to_ns(t.delta()) - static_cast<std::int64_t>(world.fixed_steps_last_frame()) * step_ns;
        if (accum_ns_ >= step_ns || accum_ns_ < 0) accum_ns_ = 0;  // the world dropped the rest of a long frame
    }
    alpha_ = static_cast<float>(static_cast<double>(accum_ns_) / static_cast<double>(step_ns));
}

Physics& physics(World& world) {
    if (Physics* p = world.subsystem<Physics>()) return *p;
    throw std::logic_error("the physics module is not installed in this world");
}

}  // namespace dh
