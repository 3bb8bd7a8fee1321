#pragma once
// A sphere collider; a non-uniform scale uses its largest component.

#include "platform/physics/collider.h"
#include "platform/scene/field_types.h"

namespace dh {

class SphereCollider : public Collider {
public:
    /// Centre of the sphere in the object's frame.
    Vec3 center() const { return center_; }
    void set_center(Vec3 c) { set_shape_field(center_, c); }
    float radius() const { return radius_; }
    void set_radius(PositiveFloat r) { set_shape_field(radius_, r); }

    ShapeKind shape_kind() const override { return ShapeKind::Sphere; }

private:
    Vec3 center_{0};
    PositiveFloat radius_{0.5f};

public:
    static constexpr auto fields =
        std::tuple_cat(Collider::base_fields, std::tuple{field("center", &SphereCollider::center_),
                                                         field("radius", &SphereCollider::radius_)});
};

}  // namespace dh
