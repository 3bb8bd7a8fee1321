#pragma once
// A triangle mesh: vertex positions, normals, texture coordinates, tangents, vertex colours and
// triangle lists (one per sub-mesh), with bounds. Built from a primitive name, from arrays in scene data or at run time.
// The renderer uploads it again whenever its version changes.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/math.h"
#include "platform/scene/assets.h"

namespace dh {

/// A process-wide unique number; a copy gets a new one.
struct AssetUid {
    std::uint64_t value;
    AssetUid();
    AssetUid(const AssetUid&) : AssetUid() {}
    AssetUid& operator=(const AssetUid&) { return *this; }
};

/// Axis-aligned box in mesh coordinates.
struct Bounds {
    Vec3 min{0};
    Vec3 max{0};
    Vec3 center() const { return (min + max) * 0.5f; }
    Vec3 extents() const { return (max - min) * 0.5f; }
};

class Mesh : public Asset {
public:
    static constexpr const char* kAssetKind = "mesh";

    Mesh() = default;
    explicit Mesh(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }

    /// Removes every vertex and triangle.
    void clear();
    /// Replaces the positions. Triangles that now point past the end are dropped at upload.
    void set_vertices(std::span<const Vec3> v);
    /// Replaces the normals; one per vertex, or none.
    void set_normals(std::span<const Vec3> n);
    /// Replaces the texture coordinates; one per vertex, or none.
    void set_uvs(std::span<const Vec2> uv);
    /// Replaces the tangents (xyz along +u, w = ±1 the handedness of the bitangent); one per
    /// vertex, or none.
    void set_tangents(std::span<const Vec4> t);
    /// Replaces the vertex colours (linear, multiplied into the material's colour); one per
    /// vertex, or none (white).
    void set_colors(std::span<const Vec4> c);
    /// Replaces the triangle list of a sub-mesh (three corner indices per triangle). Throws
    /// std::invalid_argument when the count is not a multiple of 3 or an index is out of range.
    void set_triangles(std::span<const std::int32_t> tris, std::size_t submesh = 0);
    /// Bounds from the current positions.
    void recalculate_bounds();
    /// Smooth normals from the triangles: each vertex gets the area-weighted sum of the faces
    /// around it. A face's front is the side from which its corners run clockwise.
    void recalculate_normals();
    /// Tangents from the texture coordinates: each vertex gets the area-weighted direction of +u
    /// over the faces around it, made perpendicular to its normal, with w the side on which +v
    /// lies. Meshes without texture coordinates or normals get none.
    void recalculate_tangents();

    const std::vector<Vec3>& vertices() const { return vertices_; }
    const std::vector<Vec3>& normals() const { return normals_; }
    const std::vector<Vec2>& uvs() const { return uvs_; }
    const std::vector<Vec4>& tangents() const { return tangents_; }
    const std::vector<Vec4>& colors() const { return colors_; }
    const std::vector<std::int32_t>& triangles(std::size_t submesh = 0) const;
    std::size_t submesh_count() const { return submeshes_.size(); }
    const Bounds& bounds() const { return bounds_; }
    /// Grows on every change; the renderer compares it to what it uploaded.
    std::uint64_t version() const { return version_; }
    /// Unique among all meshes and textures made by this process (the renderer's cache key).
    std::uint64_t uid() const { return uid_.value; }

    /// A built-in shape: "box" (unit cube), "plane" (10 x 10 in x-z, facing +y), "quad" (unit,
    /// in x-y, facing -z), "sphere" (diameter 1), "capsule" and "cylinder" (height 2, diameter 1);
    /// each with normals, texture coordinates and tangents.
    /// Throws std::invalid_argument for an unknown name.
    static std::shared_ptr<Mesh> primitive(const std::string& name);
    /// The primitive names, comma-separated, for messages.
    static const char* primitive_names();

private:
    void touch() { ++version_; }

    std::string name_;
    std::vector<Vec3> vertices_;
    std::vector<Vec3> normals_;
    std::vector<Vec2> uvs_;
    std::vector<Vec4> tangents_;
    std::vector<Vec4> colors_;
    std::vector<std::vector<std::int32_t>> submeshes_{1};
    Bounds bounds_;
    std::uint64_t version_ = 1;
    AssetUid uid_;
};

/// The asset loader: a primitive name ("box"), {"primitive": "box"}, a mesh file path
/// ("meshes/x.json") or inline arrays {"vertices": [[x,y,z]...], "triangles": [...],
/// "normals": [...], "uvs": [[u,v]...], "tangents": [[x,y,z,w]...], "colors": [[r,g,b,a]...]};
/// normals are computed when absent, and tangents too where there are texture coordinates.
std::shared_ptr<Mesh> load_mesh(const nlohmann::json& value, AssetLibrary& assets);

}  // namespace dh
