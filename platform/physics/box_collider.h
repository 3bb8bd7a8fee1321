#pragma once
// A box collider: a box of `size` centred at `center` in the object's frame, scaled with it.

#include "platform/physics/collider.h"
#include "platform/scene/field_types.h"

namespace dh {

class BoxCollider : public Collider {
public:
    /// Centre of the box in the object's frame.
    Vec3 center{0};
    /// Edge lengths along the object's x, y and z axes.
    PositiveVec3 size{1, 1, 1};

    ShapeKind shape_kind() const override { return ShapeKind::Box; }

    static constexpr auto fields = std::tuple_cat(
        Collider::base_fields, std::tuple{field("center", &BoxCollider::center), field("size", &BoxCollider::size)});
};

}  // namespace dh
