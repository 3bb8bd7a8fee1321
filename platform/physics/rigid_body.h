#pragma once
// A rigid body: the colliders on its object and below it (down to another body) move as one
// solid under gravity, contacts and the velocities set here. A kinematic body is not moved by
// the simulation: it follows its placement and pushes dynamic bodies out of its way.

#include <tuple>

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/field_types.h"
#include "platform/scene/fields.h"

namespace dh {

class Physics;
namespace detail {
class PhysicsCore;
struct RigidBodyState;
}  // namespace detail

class RigidBody : public Component {
public:
    ~RigidBody() override;

    /// Mass in kilograms; the body's inertia follows from it and its colliders.
    float mass() const { return mass_; }
    void set_mass(float mass);
    /// Whether the world's gravity pulls the body.
    bool use_gravity() const { return use_gravity_; }
    void set_use_gravity(bool on);
    /// Moved by its placement instead of by the simulation.
    bool is_kinematic() const { return kinematic_; }
    void set_kinematic(bool on);
    /// Linear and angular damping per second (0 none, 1 stops at once).
    float drag() const { return drag_; }
    float angular_drag() const { return angular_drag_; }
    void set_drag(float linear, float angular);

    /// World velocity in units per second; kinematic bodies report the velocity of their motion.
    Vec3 velocity() const;
    /// Sets the world velocity (ignored by kinematic bodies) and wakes the body.
    void set_velocity(Vec3 v);
    /// World angular velocity in radians per second.
    Vec3 angular_velocity() const;
    /// Sets the angular velocity, limited to the maximum, and wakes the body.
    void set_angular_velocity(Vec3 w);
    /// Largest angular speed in radians per second.
    float max_angular_velocity() const { return max_angular_velocity_; }
    void set_max_angular_velocity(float w);

    /// Rotation about every world axis stopped.
    bool freeze_rotation() const { return rotation_frozen(0) && rotation_frozen(1) && rotation_frozen(2); }
    void set_freeze_rotation(bool all) { set_freeze_rotation(all, all, all); }
    /// Rotation stopped about each world axis separately.
    void set_freeze_rotation(bool x, bool y, bool z);
    /// Whether rotation about world axis 0 (x), 1 (y) or 2 (z) is stopped.
    bool rotation_frozen(int axis) const {
        return freeze_all_ || (axis == 0 ? freeze_x_ : axis == 1 ? freeze_y_ : freeze_z_);
    }

    /// Moves the body at once, without sweeping through what lies between; keeps its velocity.
    void set_position(Vec3 p);
    void set_rotation(Quat q);
    /// Pushes the body: a force for the next step, or an immediate change of momentum.
    void add_force(Vec3 force);
    void add_impulse(Vec3 impulse);
    /// A body at rest sleeps until something touches or moves it.
    bool is_sleeping() const;
    void wake_up();

    /// The pose between the last two steps at the time of the frame being drawn.
    Vec3 interpolated_position() const;
    Quat interpolated_rotation() const;

    void on_enable() override;
    void on_disable() override;
    /// Mass, kinematic and gravity build the body again before the next step or query; damping,
    /// frozen axes and the angular limit apply at once.
    void on_fields_changed() override;

private:
    friend class detail::PhysicsCore;

    PositiveFloat mass_{1};
    bool use_gravity_ = true;
    bool kinematic_ = false;
    BoundedFloat<1> drag_{0};
    BoundedFloat<1> angular_drag_{0.05f};
    PositiveFloat max_angular_velocity_{7};
    bool freeze_all_ = false;
    bool freeze_x_ = false, freeze_y_ = false, freeze_z_ = false;

    // What the body does before it joins the simulation (or while it is switched off).
    Vec3 pending_velocity_{0};
    Vec3 pending_angular_velocity_{0};
    Physics* physics_ = nullptr;
    detail::RigidBodyState* state_ = nullptr;

public:
    static constexpr auto fields = std::tuple{
        field("mass", &RigidBody::mass_),
        field("use_gravity", &RigidBody::use_gravity_),
        field("is_kinematic", &RigidBody::kinematic_),
        field("drag", &RigidBody::drag_),
        field("angular_drag", &RigidBody::angular_drag_),
        field("max_angular_velocity", &RigidBody::max_angular_velocity_),
        field("freeze_rotation", &RigidBody::freeze_all_),
        field("freeze_rotation_x", &RigidBody::freeze_x_),
        field("freeze_rotation_y", &RigidBody::freeze_y_),
        field("freeze_rotation_z", &RigidBody::freeze_z_),
    };
};

}  // namespace dh
