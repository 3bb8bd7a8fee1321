#pragma once
// A terrain height field from scene data. The grid starts at the object's origin and spans
// `size` (x, z) along the object's +x and +z axes; `heights` holds `columns` samples per row,
// row after row along +z, each a height in scene units above the origin.

#include <vector>

#include "platform/physics/collider.h"
#include "platform/physics/field_types.h"

namespace dh {

/// Height samples, checked against the grid's columns when the scene loads.
struct HeightSamples : std::vector<float> {};

template <>
struct FieldCodec<HeightSamples> {
    static void read(const Json& j, HeightSamples& v, FieldReader& r);
    static Json write(const HeightSamples& v);
    static std::string type_name() { return "list of heights"; }
};

class TerrainCollider : public Collider {
public:
    /// Samples per row (along x); the number of rows is the sample count divided by it.
    int columns = 2;
    /// Extent of the grid along x and z.
    Vec2 size{1, 1};
    HeightSamples heights;

    ShapeKind shape_kind() const override { return ShapeKind::Terrain; }
    int rows() const { return columns > 0 ? static_cast<int>(heights.size()) / columns : 0; }
    /// Why the height field cannot be built, or "" when it can.
    std::string problem() const;

    static constexpr auto fields = std::tuple_cat(
        Collider::base_fields, std::tuple{field("columns", &TerrainCollider::columns),
                                          field("size", &TerrainCollider::size),
                                          field("heights", &TerrainCollider::heights)});
};

}  // namespace dh
