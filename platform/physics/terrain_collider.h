#pragma once
// A terrain height field from scene data. The grid starts at the object's origin and spans
// `size` (x, z) along the object's +x and +z axes; `heights` holds `columns` samples per row,
// row after row along +z, each a height in scene units above the origin. The grid is given
// inline or by a height-map asset (`heightmap`), the one the drawn terrain reads too.

#include <memory>
#include <vector>

#include "platform/physics/collider.h"
#include "platform/scene/field_types.h"
#include "platform/scene/height_map.h"

namespace dh {

/// Height samples, checked against the grid's columns when the scene loads.
struct HeightSamples : std::vector<float> {};

template <>
struct FieldCodec<HeightSamples> {
    static void read(const Json& j, HeightSamples& v, FieldReader& r);
    static Json write(const HeightSamples& v);
    static std::string type_name() { return "list of heights"; }
};

/// The height map a terrain collider takes its grid from; applied once every field is set.
struct TerrainHeightMap : std::shared_ptr<HeightMap> {};

template <>
struct FieldCodec<TerrainHeightMap> {
    static void read(const Json& j, TerrainHeightMap& v, FieldReader& r);
    static Json write(const TerrainHeightMap& v) { return FieldCodec<std::shared_ptr<HeightMap>>::write(v); }
    static std::string type_name() { return FieldCodec<std::shared_ptr<HeightMap>>::type_name(); }
};

class TerrainCollider : public Collider {
public:
    /// Samples per row (along x); the number of rows is the sample count divided by it.
    int columns() const { return columns_; }
    /// Extent of the grid along x and z.
    Vec2 size() const { return size_; }
    const HeightSamples& heights() const { return heights_; }
    /// The height map the grid was taken from; null for an inline grid.
    const TerrainHeightMap& heightmap() const { return heightmap_; }

    ShapeKind shape_kind() const override { return ShapeKind::Terrain; }
    int rows() const { return columns_ > 0 ? static_cast<int>(heights_.size()) / columns_ : 0; }
    /// Why the height field cannot be built, or "" when it can.
    std::string problem() const;
    /// An inline grid: `columns` samples per row over `size`; drops the height map.
    void set_grid(int columns, Vec2 size, HeightSamples heights);
    /// Takes columns, size and heights from `map` (null keeps the current grid) and rebuilds
    /// the shape.
    void set_heightmap(std::shared_ptr<HeightMap> map);
    /// A height map written by name takes its grid along.
    void on_fields_changed() override;

private:
    int columns_ = 2;
    Vec2 size_{1, 1};
    HeightSamples heights_;
    TerrainHeightMap heightmap_;
    const HeightMap* applied_ = nullptr;  // the map the grid was last taken from

public:
    static constexpr auto fields = std::tuple_cat(
        Collider::base_fields, std::tuple{field("columns", &TerrainCollider::columns_),
                                          field("size", &TerrainCollider::size_),
                                          field("heights", &TerrainCollider::heights_),
                                          field("heightmap", &TerrainCollider::heightmap_)});
};

}  // namespace dh
