#pragma once
// A capsule collider: a cylinder with half-sphere ends along one of the object's axes. `height`
// is the whole length, ends included; a height below twice the radius gives a sphere.

#include "platform/physics/collider.h"
#include "platform/scene/field_types.h"

namespace dh {

/// The object axis a capsule lies along.
enum class CapsuleDirection { X, Y, Z };

template <>
struct EnumNames<CapsuleDirection> {
    static constexpr std::pair<CapsuleDirection, const char*> names[] = {
        {CapsuleDirection::X, "x"}, {CapsuleDirection::Y, "y"}, {CapsuleDirection::Z, "z"}};
};

class CapsuleCollider : public Collider {
public:
    /// Centre of the capsule in the object's frame.
    Vec3 center() const { return center_; }
    void set_center(Vec3 c) { set_shape_field(center_, c); }
    float radius() const { return radius_; }
    void set_radius(PositiveFloat r) { set_shape_field(radius_, r); }
    float height() const { return height_; }
    void set_height(PositiveFloat h) { set_shape_field(height_, h); }
    CapsuleDirection direction() const { return direction_; }
    void set_direction(CapsuleDirection d) { set_shape_field(direction_, d); }

    ShapeKind shape_kind() const override { return ShapeKind::Capsule; }

private:
    Vec3 center_{0};
    PositiveFloat radius_{0.5f};
    PositiveFloat height_{2};
    CapsuleDirection direction_ = CapsuleDirection::Y;

public:
    static constexpr auto fields = std::tuple_cat(
        Collider::base_fields,
        std::tuple{field("center", &CapsuleCollider::center_), field("radius", &CapsuleCollider::radius_),
                   field("height", &CapsuleCollider::height_), field("direction", &CapsuleCollider::direction_)});
};

}  // namespace dh
