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
    const std::vector<Vec3>& vertices() const { return vertices_; }
    const TriangleList& triangles() const { return triangles_; }
    /// Both lists at once, so the shape is never built from one new list and one old.
    void set_mesh(std::vector<Vec3> vertices, TriangleList triangles) {
        vertices_ = std::move(vertices);
        set_shape_field(triangles_, std::move(triangles));
    }

    ShapeKind shape_kind() const override { return ShapeKind::Mesh; }
    /// Why the mesh cannot be built, or "" when it can.
    std::string problem() const;

private:
    std::vector<Vec3> vertices_;
    TriangleList triangles_;

public:
    static constexpr auto fields =
        std::tuple_cat(Collider::base_fields, std::tuple{field("vertices", &MeshCollider::vertices_),
                                                         field("triangles", &MeshCollider::triangles_)});
};

}  // namespace dh
