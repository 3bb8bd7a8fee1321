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
    Vec3 center{0};
    PositiveFloat radius{0.5f};
    PositiveFloat height{2};
    CapsuleDirection direction = CapsuleDirection::Y;

    ShapeKind shape_kind() const override { return ShapeKind::Capsule; }

    static constexpr auto fields = std::tuple_cat(
        Collider::base_fields,
        std::tuple{field("center", &CapsuleCollider::center), field("radius", &CapsuleCollider::radius),
                   field("height", &CapsuleCollider::height), field("direction", &CapsuleCollider::direction)});
};

}  // namespace dh
