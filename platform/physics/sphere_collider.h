#pragma once
// A sphere collider; a non-uniform scale uses its largest component.

#include "platform/physics/collider.h"
#include "platform/scene/field_types.h"

namespace dh {

class SphereCollider : public Collider {
public:
    /// Centre of the sphere in the object's frame.
    Vec3 center{0};
    PositiveFloat radius{0.5f};

    ShapeKind shape_kind() const override { return ShapeKind::Sphere; }

    static constexpr auto fields =
        std::tuple_cat(Collider::base_fields, std::tuple{field("center", &SphereCollider::center),
                                                         field("radius", &SphereCollider::radius)});
};

}  // namespace dh
