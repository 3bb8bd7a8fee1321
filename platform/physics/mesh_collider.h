#pragma once
// A static triangle mesh collider from scene data: `vertices` in the object's frame and
// `triangles`, three vertex indices each, counter-clockwise seen from the side that rays hit.
// Under a rigid body it follows the body's placement like a moved static collider.

#include <cstdint>
#include <vector>

#include "platform/physics/collider.h"

namespace dh {

/// Vertex indices, three per triangle; checked against the vertex list when the scene loads.
struct TriangleList : std::vector<std::int32_t> {};

class MeshCollider;
template <>
struct FieldCodec<TriangleList> {
    static void read(const Json& j, TriangleList& v, FieldReader& r);
    static Json write(const TriangleList& v);
    static std::string type_name() { return "list of triangle vertex indices"; }
};

class MeshCollider : public Collider {
public:
    std::vector<Vec3> vertices;
    TriangleList triangles;

    ShapeKind shape_kind() const override { return ShapeKind::Mesh; }
    /// Why the mesh cannot be built, or "" when it can.
    std::string problem() const;

    static constexpr auto fields =
        std::tuple_cat(Collider::base_fields, std::tuple{field("vertices", &MeshCollider::vertices),
                                                         field("triangles", &MeshCollider::triangles)});
};

}  // namespace dh
