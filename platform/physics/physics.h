#pragma once
// The physics service: one simulated world per game world, stepped by the fixed physics step,
// with ray casts and line casts for behaviours. Behaviours reach it with `physics(world())`.
//
//   if (auto hit = physics(world()).raycast(ray, reach)) use(hit->object, hit->body_object);

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/math.h"
#include "platform/physics/collider.h"
#include "platform/scene/fields.h"
#include "platform/scene/layers.h"
#include "platform/scene/object.h"
#include "platform/scene/subsystem.h"

namespace dh {

class World;
namespace detail {
class PhysicsCore;
}  // namespace detail

/// The first collider a ray met.
struct RaycastHit {
    /// The collider that was hit.
    Ref<Collider> collider;
    /// The scene object carrying that collider.
    Ref<SceneObject> object;
    /// The object of the rigid body or player body the collider belongs to, else the collider's own object.
    Ref<SceneObject> body_object;
    Vec3 point{0};
    /// Unit surface normal at the hit point, facing the ray.
    Vec3 normal{0};
    /// Distance from the ray's origin to the hit point.
    float distance = 0;
};

/// Whether one query meets trigger volumes.
enum class QueryTriggers : std::uint8_t {
    /// The game-wide setting (Physics::queries_hit_triggers).
    Default,
    Collide,
    Ignore,
};

class Physics : public Subsystem {
public:
    /// Ray length used when no maximum distance is given.
    static constexpr float kUnlimited = 1e5f;

    explicit Physics(World& world);
    ~Physics() override;

    /// The first collider along the ray within max_distance on a layer of `mask`. A collider
    /// the ray starts inside is not reported; back faces of meshes and terrain are not hit.
    std::optional<RaycastHit> raycast(const Ray& ray, float max_distance = kUnlimited,
                                      LayerMask mask = Layers::default_query_mask(),
                                      QueryTriggers triggers = QueryTriggers::Default);
    std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float max_distance = kUnlimited,
                                      LayerMask mask = Layers::default_query_mask(),
                                      QueryTriggers triggers = QueryTriggers::Default);
    /// The first collider on the segment from `from` to `to`.
    std::optional<RaycastHit> linecast(Vec3 from, Vec3 to, LayerMask mask = Layers::default_query_mask(),
                                       QueryTriggers triggers = QueryTriggers::Default);

    /// Whether queries meet trigger volumes by default (true unless set otherwise).
    bool queries_hit_triggers() const;
    void set_queries_hit_triggers(bool on);

    /// The layer collision matrix: whether bodies and triggers on two layers meet (all do at first).
    bool layers_collide(int a, int b) const;
    void set_layers_collide(int a, int b, bool collide);
    /// Reads the "collision_matrix" section of the project file (`file` names it in messages):
    /// {"ignore": [[layer, layer], ...]} with layer numbers or names of `layers`. Throws SceneError.
    void read_collision_matrix(const Json& section, const std::string& file, const Layers& layers);

    Vec3 gravity() const;
    void set_gravity(Vec3 g);

    /// How far the game clock has run past the last fixed step, as a fraction of a step:
    /// the blend factor of the interpolated poses in this frame.
    float interpolation_alpha() const { return alpha_; }

    /// Bodies in the simulation, for tests and statistics.
    struct Counts {
        int static_colliders = 0;
        int triggers = 0;
        int rigid_bodies = 0;
        int characters = 0;
    };
    Counts counts();

    void fixed_step(World& world, float dt) override;
    void render(World& world) override;

    /// The engine side, for the physics components.
    detail::PhysicsCore& core() { return *core_; }

private:
    std::unique_ptr<detail::PhysicsCore> core_;
    std::int64_t accum_ns_ = 0;
    float alpha_ = 0;
};

/// The physics service of a world; throws std::logic_error when the module is not installed.
Physics& physics(World& world);

}  // namespace dh
