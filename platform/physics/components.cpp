/*
 * Connects physics components to the shared simulation core and turns mouse movement into view
 * rotation. Enabling a body or collider looks up the world's Physics and keeps the pointer;
 * without one it stays inert, so Physics must be installed before. Changed fields are only
 * reported to the core, and calls that need the live Bullet body flush those pending changes
 * first. Until a rigid body is in the simulation, its velocities come from stored pending values
 * and its pose from the object's placement.
 */
#include <algorithm>
#include <cmath>

#include "platform/physics/character_body.h"
#include "platform/physics/character_motor.h"
#include "platform/physics/collider.h"
#include "platform/physics/mouse_look.h"
#include "platform/physics/physics_core.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/world.h"

namespace dh {

// ---- Collider ----

Collider::~Collider() {
    // The derived collider is already destroyed at this point, so collider_disabled() must not
    // call shape_kind() from here.
    if (part_ && physics_) physics_->core().collider_disabled(*this);
}

void Collider::on_enable() {
    physics_ = world().subsystem<Physics>();
    if (physics_) physics_->core().collider_enabled(*this);
}

void Collider::on_disable() {
    if (physics_) physics_->core().collider_disabled(*this);
}

void Collider::on_fields_changed() {
    if (physics_) physics_->core().collider_changed(*this);
}

// Searches this object, then its ancestors, and returns the first active body, so the nearest one
// wins. A CharacterBody skips itself during the walk and answers with itself only when no other is
// found; under an active rigid body it reports that one.
Component* Collider::attached_body() const {
    for (SceneObject* o = &object(); o; o = o->parent())
        for (const auto& c : o->components()) {
            if (c.get() == this) continue;
            if ((dynamic_cast<RigidBody*>(c.get()) || dynamic_cast<CharacterBody*>(c.get())) && c->active_and_enabled())
                return c.get();
        }
    if (dynamic_cast<const CharacterBody*>(this)) return const_cast<Collider*>(this);
    return nullptr;
}

RigidBody* Collider::attached_rigid_body() const { return dynamic_cast<RigidBody*>(attached_body()); }

// ---- RigidBody ----

RigidBody::~RigidBody() {
    if (state_ && physics_) physics_->core().rigid_body_disabled(*this);
}

void RigidBody::on_enable() {
    physics_ = world().subsystem<Physics>();
    if (physics_) physics_->core().rigid_body_enabled(*this);
}

void RigidBody::on_disable() {
    if (physics_) physics_->core().rigid_body_disabled(*this);
}

void RigidBody::on_fields_changed() {
    if (physics_) physics_->core().rigid_body_changed(*this);
}

void RigidBody::set_mass(float mass) {
    mass_ = std::max(mass, 1e-6f);
    fields_changed();
}

void RigidBody::set_use_gravity(bool on) {
    use_gravity_ = on;
    fields_changed();
}

void RigidBody::set_kinematic(bool on) {
    kinematic_ = on;
    fields_changed();
}

void RigidBody::set_drag(float linear, float angular) {
    drag_ = std::clamp(linear, 0.0f, 1.0f);
    angular_drag_ = std::clamp(angular, 0.0f, 1.0f);
    fields_changed();
}

namespace {
/// The Bullet body of a rigid body once it has joined the simulation.
btRigidBody* live_body(Physics* physics, detail::RigidBodyState* state) {
    if (!physics || !state) return nullptr;
    // Brings the core up to date first, so that a body still waiting to join is not missed.
    physics->core().flush();
    return state->in_world ? state->body.get() : nullptr;
}
}  // namespace

Vec3 RigidBody::velocity() const {
    if (btRigidBody* b = live_body(physics_, state_)) return detail::to_vec(b->getLinearVelocity());
    return pending_velocity_;
}

void RigidBody::set_velocity(Vec3 v) {
    // Stored even when there is no live body, so a velocity set before joining is what velocity()
    // returns meanwhile. A live kinematic body is left unchanged.
    pending_velocity_ = v;
    if (btRigidBody* b = live_body(physics_, state_); b && !kinematic_) {
        b->setLinearVelocity(detail::to_bt(v));
        // Bullet does not wake a sleeping body for a new velocity; without this it would stay
        // still.
        b->activate(true);
    }
}

Vec3 RigidBody::angular_velocity() const {
    if (btRigidBody* b = live_body(physics_, state_)) return detail::to_vec(b->getAngularVelocity());
    return pending_angular_velocity_;
}

void RigidBody::set_angular_velocity(Vec3 w) {
    const float len = glm::length(w);
    // Scales the whole vector, which keeps the spin axis: length 10 with a limit of 7 is
    // multiplied by 0.7. Frozen axes are zeroed afterwards, which can only shorten it.
    if (len > max_angular_velocity_) w *= max_angular_velocity_ / len;
    for (int axis = 0; axis < 3; ++axis)
        if (rotation_frozen(axis)) w[axis] = 0;
    pending_angular_velocity_ = w;
    if (btRigidBody* b = live_body(physics_, state_); b && !kinematic_) {
        b->setAngularVelocity(detail::to_bt(w));
        b->activate(true);
    }
}

void RigidBody::set_max_angular_velocity(float w) {
    max_angular_velocity_ = std::max(w, 0.0f);
    fields_changed();
}

void RigidBody::set_freeze_rotation(bool x, bool y, bool z) {
    freeze_all_ = x && y && z;
    freeze_x_ = x;
    freeze_y_ = y;
    freeze_z_ = z;
    fields_changed();
}

void RigidBody::set_position(Vec3 p) {
    Placement& pl = object().placement();
    pl.set_position(p);
    // The placement is written first and read back, so the core gets the new position with the
    // current rotation. Before the body joins, the placement alone holds the pose.
    if (live_body(physics_, state_)) physics_->core().teleport(*state_, pl.position(), pl.rotation());
}

void RigidBody::set_rotation(Quat q) {
    Placement& pl = object().placement();
    pl.set_rotation(q);
    if (live_body(physics_, state_)) physics_->core().teleport(*state_, pl.position(), pl.rotation());
}

void RigidBody::add_force(Vec3 force) {
    if (btRigidBody* b = live_body(physics_, state_); b && !kinematic_) {
        b->applyCentralForce(detail::to_bt(force));
        b->activate(true);
    }
}

void RigidBody::add_impulse(Vec3 impulse) {
    if (btRigidBody* b = live_body(physics_, state_); b && !kinematic_) {
        // Changes the velocity at once by impulse divided by mass: 10 on a mass of 2 adds 5.
        // Before the body joins, the impulse is dropped, not stored.
        b->applyCentralImpulse(detail::to_bt(impulse));
        b->activate(true);
    }
}

bool RigidBody::is_sleeping() const {
    btRigidBody* b = live_body(physics_, state_);
    return b && b->getActivationState() == ISLAND_SLEEPING;
}

void RigidBody::wake_up() {
    if (btRigidBody* b = live_body(physics_, state_)) b->activate(true);
}

Vec3 RigidBody::interpolated_position() const {
    if (!state_ || !state_->in_world || !physics_) return object().placement().position();
    // No flush happens here; the two stored positions are blended as they stand. From 2 to 4 at an
    // alpha of 0.25 gives 2.5.
    return glm::mix(state_->prev_pos, state_->cur_pos, physics_->interpolation_alpha());
}

Quat RigidBody::interpolated_rotation() const {
    if (!state_ || !state_->in_world || !physics_) return object().placement().rotation();
    return slerp(state_->prev_rot, state_->cur_rot, physics_->interpolation_alpha());
}

// ---- CharacterBody ----

CharacterBody::~CharacterBody() {
    if (state_ && physics_) physics_->core().character_disabled(*this);
}

// Replaces the Collider version without calling it, so the body registers as a character and not
// through collider_enabled().
void CharacterBody::on_enable() {
    physics_ = world().subsystem<Physics>();
    if (physics_) physics_->core().character_enabled(*this);
}

void CharacterBody::on_disable() {
    if (physics_) physics_->core().character_disabled(*this);
}

Vec3 CharacterBody::velocity() const { return state_ ? state_->velocity : Vec3(0); }

bool CharacterBody::grounded() const { return state_ && state_->grounded; }

void CharacterBody::on_fields_changed() {
    if (physics_) physics_->core().character_changed(*this);
}

void CharacterBody::set_position(Vec3 p) {
    object().placement().set_position(p);
    if (state_ && physics_) {
        physics_->core().flush();
        physics_->core().teleport(*state_, object().placement().position());
    }
}

Vec3 CharacterBody::interpolated_position() const {
    if (!state_ || !state_->in_world || !physics_) return object().placement().position();
    return glm::mix(state_->prev_pos, state_->cur_pos, physics_->interpolation_alpha());
}

// ---- CharacterMotor ----

float CharacterMotor::max_speed_towards(Vec3 direction, Quat facing) const {
    const Vec3 local = glm::inverse(facing) * direction;
    const Vec2 flat(local.x, local.z);
    const float len = glm::length(flat);
    if (len < 1e-6f) return 0;
    const float x = flat.x / len, z = flat.y / len;
    // An ellipse through the sideways, forward and backward limits.
    const float along = z >= 0 ? max_forward_speed : max_backward_speed;
    const float side = max_sideways_speed;
    // The distance from the centre to the ellipse along (x, z). With limits of 6 forward and 5
    // sideways, a forward diagonal gives 1 / sqrt(0.5/25 + 0.5/36), about 5.43.
    return 1.0f / std::sqrt((x / side) * (x / side) + (z / along) * (z / along));
}

// ---- MouseLook ----

namespace {
// Maps angles from 0 to 360 onto -180 to 180, so 350 becomes -10. Without it, a slight tilt read
// as 350 would clamp to a pitch limit.
float signed_angle(float degrees) { return degrees > 180 ? degrees - 360 : degrees; }
}  // namespace

void MouseLook::on_first_frame() {
    yaw_ = signed_angle(object().placement().local_euler_angles().y);
    if (SceneObject* h = head.get()) pitch_ = -signed_angle(h->placement().local_euler_angles().x);
    pitch_ = std::clamp(pitch_, min_pitch, max_pitch);
}

void MouseLook::on_frame() {
    const Input& in = world().input();
    yaw_ += in.axis(Axis::MouseX) * sensitivity_x;
    // Keeps the yaw between -360 and 360, so long turning in one direction does not wear down
    // float precision.
    yaw_ = std::fmod(yaw_, 360.0f);
    pitch_ += (invert_y ? -1.0f : 1.0f) * in.axis(Axis::MouseY) * sensitivity_y;
    pitch_ = std::clamp(pitch_, min_pitch, max_pitch);
    apply();
}

void MouseLook::look(float yaw, float pitch) {
    yaw_ = std::fmod(yaw, 360.0f);
    pitch_ = std::clamp(pitch, min_pitch, max_pitch);
    apply();
}

void MouseLook::apply() {
    // Both calls replace the whole local rotation, so other tilt or roll set on the object or head
    // is lost. Without a head only the yaw shows.
    object().placement().set_local_rotation(angle_axis(yaw_, kUp));
    // A positive angle about +x tips forward downwards, so looking up is a negative one.
    if (SceneObject* h = head.get()) h->placement().set_local_rotation(angle_axis(-pitch_, kRight));
}

}  // namespace dh
