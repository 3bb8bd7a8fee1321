#pragma once
// A box collider: a box of `size` centred at `center` in the object's frame, scaled with it.

#include "platform/physics/collider.h"
#include "platform/scene/field_types.h"

namespace dh {

class BoxCollider : public Collider {
public:
    /// Centre of the box in the object's frame.
    Vec3 center() const { return center_; }
    void set_center(Vec3 c) { set_shape_field(center_, c); }
    /// Edge lengths along the object's x, y and z axes.
    Vec3 size() const { return size_; }
    void set_size(PositiveVec3 s) { set_shape_field(size_, s); }

    ShapeKind shape_kind() const override { return ShapeKind::Box; }

private:
    Vec3 center_{0};
    PositiveVec3 size_{1, 1, 1};

public:
    static constexpr auto fields = std::tuple_cat(
        Collider::base_fields, std::tuple{field("center", &BoxCollider::center_), field("size", &BoxCollider::size_)});
};

}  // namespace dh
