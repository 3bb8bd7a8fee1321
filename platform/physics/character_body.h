#pragma once
// The player body: an upright capsule moved by a character controller. It walks against
// static colliders, climbs steps up to `step_offset`, stands on slopes up to `slope_limit`, and
// reports its velocity and whether it stands on the ground. With collisions off other bodies pass
// through it and it pushes nothing, but it still walks on static ground. It is a collider
// itself: trigger volumes report it with its physics material and its object's tag.

#include "platform/physics/collider.h"
#include "platform/scene/field_types.h"

namespace dh {

namespace detail {
struct CharacterState;
}  // namespace detail

class CharacterBody : public Collider {
public:
    ~CharacterBody() override;

    /// Whole height of the capsule, ends included.
    PositiveFloat height{2};
    PositiveFloat radius{0.4f};
    /// Centre of the capsule in the object's frame; the default puts the object's origin at the feet.
    Vec3 center{0, 1, 0};
    /// Highest step the body climbs without jumping.
    BoundedFloat<10> step_offset{0.3f};
    /// Steepest slope, in degrees, that counts as ground.
    BoundedFloat<90> slope_limit{45};

    ShapeKind shape_kind() const override { return ShapeKind::Character; }

    /// World velocity over the last fixed step: exactly the motor's commanded velocity while
    /// nothing blocked the move, else the motion the body made.
    Vec3 velocity() const;
    /// Standing on the ground after the last fixed step.
    bool grounded() const;
    /// Whether other bodies and trigger volumes meet the body.
    bool detect_collisions() const { return collisions_; }
    void set_detect_collisions(bool on);
    /// Moves the body at once (its placement may be set directly as well).
    void set_position(Vec3 p);
    /// The position between the last two steps at the time of the frame being drawn.
    Vec3 interpolated_position() const;

    void on_enable() override;
    void on_disable() override;

private:
    friend class detail::PhysicsCore;
    bool collisions_ = true;
    detail::CharacterState* state_ = nullptr;

public:
    static constexpr auto fields = std::tuple_cat(
        std::tuple{field("material", &Collider::material_name)},
        std::tuple{field("height", &CharacterBody::height), field("radius", &CharacterBody::radius),
                   field("center", &CharacterBody::center), field("step_offset", &CharacterBody::step_offset),
                   field("slope_limit", &CharacterBody::slope_limit),
                   field("detect_collisions", &CharacterBody::collisions_)});
};

}  // namespace dh
