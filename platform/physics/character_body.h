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
    float height() const { return height_; }
    void set_height(PositiveFloat h) { set_shape_field(height_, h); }
    float radius() const { return radius_; }
    void set_radius(PositiveFloat r) { set_shape_field(radius_, r); }
    /// Centre of the capsule in the object's frame; the default puts the object's origin at the feet.
    Vec3 center() const { return center_; }
    void set_center(Vec3 c) { set_shape_field(center_, c); }
    /// Highest step the body climbs without jumping.
    float step_offset() const { return step_offset_; }
    void set_step_offset(BoundedFloat<10> h) { set_shape_field(step_offset_, h); }
    /// Steepest slope, in degrees, that counts as ground.
    float slope_limit() const { return slope_limit_; }
    void set_slope_limit(BoundedFloat<90> degrees) { set_shape_field(slope_limit_, degrees); }

    ShapeKind shape_kind() const override { return ShapeKind::Character; }

    /// World velocity over the last fixed step: exactly the motor's commanded velocity while
    /// nothing blocked the move, else the motion the body made.
    Vec3 velocity() const;
    /// Standing on the ground after the last fixed step.
    bool grounded() const;
    /// Whether other bodies and trigger volumes meet the body.
    bool detect_collisions() const { return collisions_; }
    void set_detect_collisions(bool on) { set_shape_field(collisions_, on); }
    /// Moves the body at once (its placement may be set directly as well).
    void set_position(Vec3 p);
    /// The position between the last two steps at the time of the frame being drawn.
    Vec3 interpolated_position() const;

    void on_enable() override;
    void on_disable() override;
    /// A changed field builds the body again (or only rejoins it for `detect_collisions`) before
    /// the next step or query.
    void on_fields_changed() override;

private:
    friend class detail::PhysicsCore;
    PositiveFloat height_{2};
    PositiveFloat radius_{0.4f};
    Vec3 center_{0, 1, 0};
    BoundedFloat<10> step_offset_{0.3f};
    BoundedFloat<90> slope_limit_{45};
    bool collisions_ = true;
    detail::CharacterState* state_ = nullptr;

public:
    static constexpr auto fields = std::tuple_cat(
        std::tuple{field("material", &CharacterBody::material_name_)},
        std::tuple{field("height", &CharacterBody::height_), field("radius", &CharacterBody::radius_),
                   field("center", &CharacterBody::center_), field("step_offset", &CharacterBody::step_offset_),
                   field("slope_limit", &CharacterBody::slope_limit_),
                   field("detect_collisions", &CharacterBody::collisions_)});
};

}  // namespace dh
