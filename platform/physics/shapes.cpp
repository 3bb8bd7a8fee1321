/*
 * Builds Bullet collision shapes from collider components and checks mesh triangles and terrain
 * heights read from scene data. The codecs store a list first and postpone its check, because the
 * fields it depends on may be read later. build_shape repeats that check, then returns the shape
 * together with the data Bullet only points to, so both have to live equally long. When a collider
 * can't be built, the reason is in the result's problem text.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/physics_core.h"
#include "platform/physics/sphere_collider.h"
#include "platform/physics/terrain_collider.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/object.h"

namespace dh {

namespace {

/// Runs `problem()` on the component of kind C whose field (read back by `get`) is `slot`, once
/// every field is set. A value read at run time (set_field) is checked when the shape is built.
template <class C, class M>
void defer_check(FieldReader& r, const M& slot, const M& (C::*get)() const) {
    // The address of the field identifies its component: the deferred pass looks for the C whose
    // getter returns a reference to this same storage. A getter that returned by value could not
    // be matched.
    const M* where = &slot;
    r.defer([where, get](FieldReader& rr) {
        // Without an owner there are no components to search, so the check is skipped here and
        // left to build_shape.
        if (!rr.owner()) return;
        for (const auto& comp : rr.owner()->components())
            if (auto* c = dynamic_cast<C*>(comp.get()); c && &(c->*get)() == where)
                if (std::string p = c->problem(); !p.empty()) throw FieldError{p};
    });
}

}  // namespace

// The index check needs the vertices, and these may come after the triangles in the scene data, so
// it is deferred. Reading into a local list leaves v as it was if an element is rejected.
void FieldCodec<TriangleList>::read(const Json& j, TriangleList& v, FieldReader& r) {
    std::vector<std::int32_t> list;
    FieldCodec<std::vector<std::int32_t>>::read(j, list, r);
    // TriangleList adds nothing to the vector but its own codec, so the plain list is moved into
    // its base part.
    static_cast<std::vector<std::int32_t>&>(v) = std::move(list);
    defer_check(r, v, &MeshCollider::triangles);
}

Json FieldCodec<TriangleList>::write(const TriangleList& v) {
    return FieldCodec<std::vector<std::int32_t>>::write(v);
}

// Works as the triangle codec does; the height count can only be judged once columns and size are
// known too.
void FieldCodec<HeightSamples>::read(const Json& j, HeightSamples& v, FieldReader& r) {
    std::vector<float> list;
    FieldCodec<std::vector<float>>::read(j, list, r);
    static_cast<std::vector<float>&>(v) = std::move(list);
    defer_check(r, v, &TerrainCollider::heights);
}

Json FieldCodec<HeightSamples>::write(const HeightSamples& v) { return FieldCodec<std::vector<float>>::write(v); }

// Reports the first fault found, or an empty string. An empty list is tested on its own because 0
// is a multiple of 3 and would pass the next test.
std::string MeshCollider::problem() const {
    if (triangles_.empty()) return "a mesh collider needs at least one triangle";
    if (triangles_.size() % 3 != 0)
        return "\"triangles\" holds " + std::to_string(triangles_.size()) + " indices, not a multiple of 3";
    // Each index has to name an existing vertex, since build_shape indexes the vertices without
    // further checks. Dividing the position by 3 gives the triangle: index 7 belongs to triangle
    // 2, counted from 0.
    for (std::size_t i = 0; i < triangles_.size(); ++i)
        if (triangles_[i] < 0 || static_cast<std::size_t>(triangles_[i]) >= vertices_.size())
            return "triangle " + std::to_string(i / 3) + " uses vertex " + std::to_string(triangles_[i]) + ", but there are " +
                   std::to_string(vertices_.size()) + " vertices";
    return {};
}

namespace detail {

namespace {

float max3(Vec3 v) { return std::max({v.x, v.y, v.z}); }

// Places a shape's centre relative to the object's origin. The scale keeps its sign here when the
// caller passes it so: a centre at x = 1 under scale -2 lands at x = -2.
btTransform offset_at(Vec3 center, Vec3 scale) {
    btTransform t;
    t.setIdentity();
    t.setOrigin(to_bt(center * scale));
    return t;
}

}  // namespace

// Sizes are scaled into the shape itself, so a change of scale calls for a new build. On failure
// problem is set and the function returns no shape.
ShapeBuild build_shape(const Collider& c, Vec3 scale) {
    ShapeBuild out;
    // Extents use the absolute scale, as a mirrored object is no smaller; centres and mesh
    // vertices use the signed one.
    const Vec3 s = glm::abs(scale);
    // Written as a negated "greater than" so that a NaN scale is refused as well, because every
    // comparison with NaN is false.
    if (!(s.x > 1e-6f && s.y > 1e-6f && s.z > 1e-6f)) {
        out.problem = "the object's scale is zero on an axis";
        return out;
    }
    switch (c.shape_kind()) {
        case ShapeKind::Box: {
            const auto& b = static_cast<const BoxCollider&>(c);
            // Bullet takes half extents: size 2 under scale 3 gives 3. The floor of 1e-4 keeps a
            // flat box from having zero thickness.
            const Vec3 half = glm::max(b.size() * s * 0.5f, Vec3(1e-4f));
            auto shape = std::make_unique<btBoxShape>(to_bt(half));
            // The margin lies inside the box, so it must stay below the smallest half extent. A
            // half extent of 0.02 gets a margin of 0.01, while one of 1 gets the full 0.04.
            shape->setMargin(std::min(0.04f, 0.5f * std::min({half.x, half.y, half.z})));
            out.shape = std::move(shape);
            out.offset = offset_at(b.center(), scale);
            break;
        }
        case ShapeKind::Sphere: {
            const auto& b = static_cast<const SphereCollider&>(c);
            // A sphere can't be stretched, so the largest axis decides: radius 0.5 under scale (1,
            // 2, 1) becomes 1.
            out.shape = std::make_unique<btSphereShape>(b.radius() * max3(s));
            out.offset = offset_at(b.center(), scale);
            break;
        }
        case ShapeKind::Capsule: {
            const auto& b = static_cast<const CapsuleCollider&>(c);
            const int axis = static_cast<int>(b.direction());
            const float along = s[axis];
            // The other two axes are found by wrapping round: for axis 1 they are 2 and 0. The
            // larger one scales the radius, as the cross-section has to stay round.
            const float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
            const float r = b.radius() * across;
            // Bullet wants the length of the straight part without the caps. Height 2 and radius
            // 0.5, stretched by 2 along the axis only, give 4 - 1 = 3. A height below the diameter
            // gives 0, which leaves a sphere.
            const float cyl = std::max(0.0f, b.height() * along - 2 * r);
            if (axis == 0) out.shape = std::make_unique<btCapsuleShapeX>(r, cyl);
            else if (axis == 1) out.shape = std::make_unique<btCapsuleShape>(r, cyl);
            else out.shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
            out.offset = offset_at(b.center(), scale);
            break;
        }
        case ShapeKind::Mesh: {
            const auto& m = static_cast<const MeshCollider&>(c);
            // Has to come before the loop below, which uses the indices to reach into the vertices
            // unchecked.
            if (std::string p = m.problem(); !p.empty()) {
                out.problem = p;
                return out;
            }
            // A mirroring scale turns the faces inside out; the winding is turned back.
            const bool mirrored = scale.x * scale.y * scale.z < 0;
            // The arguments ask for 32-bit indices, so large meshes don't overflow 16 bits, and
            // for three-component vertices.
            out.mesh = std::make_unique<btTriangleMesh>(true, false);
            for (std::size_t i = 0; i + 2 < m.triangles().size(); i += 3) {
                const Vec3 a = m.vertices()[static_cast<std::size_t>(m.triangles()[i])] * scale;
                const Vec3 b = m.vertices()[static_cast<std::size_t>(m.triangles()[i + 1])] * scale;
                const Vec3 d = m.vertices()[static_cast<std::size_t>(m.triangles()[i + 2])] * scale;
                // The product is negative when one or three axes are mirrored. Two mirrored axes
                // amount to a rotation, and the order of the corners then stays.
                if (mirrored) out.mesh->addTriangle(to_bt(a), to_bt(d), to_bt(b));
                else out.mesh->addTriangle(to_bt(a), to_bt(b), to_bt(d));
            }
            // The shape refers to out.mesh instead of copying it, so the mesh must outlive the
            // shape. No offset is set, since the vertices are already in the object's scaled
            // frame.
            out.shape = std::make_unique<btBvhTriangleMeshShape>(out.mesh.get(), true);
            out.convex = false;
            break;
        }
        case ShapeKind::Terrain: {
            const auto& t = static_cast<const TerrainCollider&>(c);
            if (std::string p = t.problem(); !p.empty()) {
                out.problem = p;
                return out;
            }
            // Bullet keeps a pointer to the samples, not a copy. The list must therefore not be
            // resized or freed while the shape exists.
            out.heights.assign(t.heights().begin(), t.heights().end());
            const auto [lo, hi] = std::minmax_element(out.heights.begin(), out.heights.end());
            const float min_h = *lo, max_h = *hi;
            // Up axis 1 makes y the height. The lowest and highest samples bound the grid, and
            // Bullet centres it between them.
            auto shape = std::make_unique<btHeightfieldTerrainShape>(t.columns(), t.rows(), out.heights.data(), min_h,
                                                                     max_h, 1, false);
            // Bullet's grid has a spacing of 1, so it is scaled to the cell size. There is one
            // cell fewer than samples: 5 columns over a size of 8 give 8 / 4 = 2 per cell, times
            // the object's scale.
            shape->setLocalScaling(btVector3(t.size().x / static_cast<float>(t.columns() - 1) * s.x, s.y,
                                             t.size().y / static_cast<float>(t.rows() - 1) * s.z));
            out.shape = std::move(shape);
            // Bullet centres the grid on its bounds; the object's origin is the grid's first corner.
            out.offset = offset_at(Vec3(t.size().x * 0.5f, (min_h + max_h) * 0.5f, t.size().y * 0.5f), s);
            out.convex = false;
            break;
        }
        case ShapeKind::Character:
            out.problem = "the player body is not built as a collider shape";
            break;
    }
    return out;
}

}  // namespace detail
}  // namespace dh
