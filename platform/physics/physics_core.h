#pragma once
// The Bullet side of the physics service. Only the physics module's own sources include this.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>

#include "platform/physics/physics.h"
#include "platform/scene/handle.h"

namespace dh {

class CharacterBody;
class CharacterMotor;
class RigidBody;

namespace detail {

class PhysicsCore;
struct ColliderPart;
struct RigidBodyState;
struct CharacterState;

/// What a Bullet object stands for.
enum class BodyKind : std::uint8_t { Static, Trigger, Dynamic, Kinematic, Character };

/// Broadphase groups by kind; the character's sweeps use them.
enum GroupBits : int {
    kGroupStatic = 1 << 0,
    kGroupTrigger = 1 << 1,
    kGroupDynamic = 1 << 2,
    kGroupKinematic = 1 << 3,
    kGroupCharacter = 1 << 4,
};

/// The user pointer of every Bullet object the engine adds.
struct BulletObject {
    BodyKind kind = BodyKind::Static;
    int layer = 0;
    /// The body this object belongs to (a body's own colliders and triggers never meet it).
    const void* body_key = nullptr;
    ColliderPart* part = nullptr;
    RigidBodyState* rigid = nullptr;
    CharacterState* character = nullptr;
    /// False for the player body with collisions off.
    bool collisions = true;
};

/// A built shape and what it needs to live.
struct ShapeBuild {
    // What a mesh or height field shape reads; declared first so that it outlives the shape.
    std::unique_ptr<btTriangleMesh> mesh;
    std::vector<float> heights;
    std::unique_ptr<btCollisionShape> shape;
    /// The shape's frame in the collider object's frame (object scale applied).
    btTransform offset = btTransform::getIdentity();
    bool convex = true;
    std::string problem;
};

/// A collider in another collider's volume, with the registration number that orders events.
struct Inside {
    std::uint64_t seq = 0;
    Collider* collider = nullptr;
};

/// One live collider. Standalone (static or trigger) colliders have their own Bullet object;
/// the colliders of a rigid body are children of its compound shape.
struct ColliderPart {
    Collider* collider = nullptr;
    std::uint64_t seq = 0;
    /// The attached body (RigidBody or CharacterBody), or null.
    Component* body = nullptr;
    bool placed = false;    // attached or standalone, as opposed to waiting
    bool trigger = false;
    int layer = 0;
    ShapeBuild shape;
    Vec3 shape_scale{1};

    // As a compound child.
    RigidBodyState* owner = nullptr;
    int child_index = -1;
    btTransform child_offset = btTransform::getIdentity();

    // Standalone.
    std::unique_ptr<btCollisionObject> object;
    BulletObject info;
    Mat4 synced{0};
    std::size_t slot = SIZE_MAX;  // index in the core's list
    std::vector<Inside> inside;             // triggers: what is in the volume, by seq
};

struct RigidBodyState {
    RigidBody* component = nullptr;
    std::uint64_t seq = 0;
    std::unique_ptr<btCompoundShape> compound;
    btEmptyShape empty;
    std::unique_ptr<btRigidBody> body;
    std::vector<ColliderPart*> children;
    BulletObject info;
    bool in_world = false;
    bool rebuild = true;
    // What the body was built with: a change of these builds it again.
    float built_mass = 0;
    bool built_kinematic = false, built_gravity = true;
    Mat4 synced{0};
    Vec3 scale{1};
    Vec3 prev_pos{0}, cur_pos{0};
    Quat prev_rot{1, 0, 0, 0}, cur_rot{1, 0, 0, 0};
    std::size_t slot = SIZE_MAX;
};

/// Bullet's kinematic character controller, kept from meeting objects without contact response.
class CharacterController : public btKinematicCharacterController {
public:
    using btKinematicCharacterController::btKinematicCharacterController;
    /// The vertical speed of the controller (jumps and falls).
    btScalar vertical_velocity() const { return m_verticalVelocity; }

protected:
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;
};

struct CharacterState {
    CharacterBody* component = nullptr;
    std::uint64_t seq = 0;
    /// The capsule that rays and trigger volumes meet.
    std::unique_ptr<btCapsuleShape> shape;
    /// The flat-bottomed volume the controller sweeps: an edge above the step offset meets its
    /// side and blocks, where the capsule's round end would slide up over it.
    std::unique_ptr<btCylinderShape> sweep;
    std::unique_ptr<btPairCachingGhostObject> ghost;
    std::unique_ptr<CharacterController> controller;
    BulletObject info;
    bool in_world = false;
    Vec3 synced{0};      // object position last written or read
    Vec3 velocity{0};
    /// The horizontal velocity the motor asked of the last step (0 without a motor).
    Vec3 commanded{0};
    bool grounded = false;
    Vec3 prev_pos{0}, cur_pos{0};
    float built_height = 0, built_radius = 0, built_step = 0, built_slope = 0;
    Vec3 built_center{0};
    bool rebuild = false;  // a shape field changed: built again at the next flush
    std::size_t slot = SIZE_MAX;
};

/// Accepts broadphase pairs by kind, body and layer matrix.
class PairFilter : public btOverlapFilterCallback {
public:
    explicit PairFilter(const PhysicsCore& core) : core_(core) {}
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;

private:
    const PhysicsCore& core_;
};

class PhysicsCore {
public:
    PhysicsCore(World& world, Physics& service);
    ~PhysicsCore();
    PhysicsCore(const PhysicsCore&) = delete;
    PhysicsCore& operator=(const PhysicsCore&) = delete;

    // Components joining and leaving.
    void collider_enabled(Collider& c);
    void collider_disabled(Collider& c);
    void collider_changed(Collider& c);
    void rigid_body_enabled(RigidBody& b);
    void rigid_body_disabled(RigidBody& b);
    void rigid_body_changed(RigidBody& b);
    void character_enabled(CharacterBody& b);
    void character_disabled(CharacterBody& b);
    void character_changed(CharacterBody& b);

    /// Brings pending joins into the simulation; runs before every step and query.
    void flush();
    void step(float dt);

    std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float max_distance, LayerMask mask,
                                      QueryTriggers triggers);

    bool queries_hit_triggers = true;
    bool layers_collide(int a, int b) const { return (matrix_[a & 31] >> (b & 31)) & 1u; }
    void set_layers_collide(int a, int b, bool on);
    bool pair_allowed(const BulletObject& a, const BulletObject& b) const;

    Vec3 gravity() const;
    void set_gravity(Vec3 g);

    // Body access for the components.
    btRigidBody* bullet_body(const RigidBodyState* s) const { return s ? s->body.get() : nullptr; }
    void teleport(RigidBodyState& s, Vec3 position, Quat rotation);
    void teleport(CharacterState& s, Vec3 position);
    void clamp_angular(RigidBodyState& s);
    /// Fraction of a step that the interpolated poses are blended by.
    float alpha() const { return service_.interpolation_alpha(); }

    Physics::Counts counts() const;

private:
    void add_standalone(ColliderPart& p);
    void remove_standalone(ColliderPart& p);
    void place(ColliderPart& p);
    void unplace(ColliderPart& p);
    void add_child(RigidBodyState& s, ColliderPart& p);
    void remove_child(ColliderPart& p);
    void build_rigid(RigidBodyState& s);
    void add_rigid(RigidBodyState& s);
    void remove_rigid(RigidBodyState& s);
    void build_character(CharacterState& s);
    void add_character(CharacterState& s);
    void remove_character(CharacterState& s);
    void readd_standalone(ColliderPart& p);
    void readd_character(CharacterState& s);
    void reshape(ColliderPart& p, Vec3 scale);
    void push_bodies(CharacterState& s, Vec3 walk, float dt);
    void dispatch_events();
    bool still_live(const Collider& c, std::uint64_t seq) const;
    void forget_inside(Collider* c);
    void requeue_subtree(SceneObject& root);
    Component* resolve_body(const Collider& c) const;
    static const void* key_of(Component* body);

    void sync_before_step();
    void sync_standalone(ColliderPart& p);
    void drive_characters(float dt);
    void write_back(float dt);
    void detect_triggers();
    bool overlaps(const btCollisionObject& trigger, const btCollisionShape& shape, const btCollisionObject& owner,
                  const btTransform& where);

    World& world_;
    Physics& service_;
    PairFilter filter_;
    btGhostPairCallback ghost_pairs_;
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld dynamics_;

    std::uint32_t matrix_[32];
    std::uint64_t next_seq_ = 1;
    double sim_time_ = 0;
    bool dirty_ = false;
    std::vector<Handle> pending_colliders_;
    std::vector<Handle> pending_bodies_;
    std::vector<std::unique_ptr<ColliderPart>> parts_;
    std::vector<ColliderPart*> triggers_;  // by seq: the order of trigger events
    std::vector<std::unique_ptr<RigidBodyState>> rigids_;
    std::vector<std::unique_ptr<CharacterState>> characters_;

    struct Event {
        Handle trigger;
        std::uint64_t trigger_seq;
        Handle other;
        std::uint64_t other_seq;
        bool enter;
    };
    std::vector<Event> events_;
};

/// Builds the Bullet shape of a collider at a world scale.
ShapeBuild build_shape(const Collider& c, Vec3 scale);

inline btVector3 to_bt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 to_vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion to_bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat to_quat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

}  // namespace detail
}  // namespace dh
