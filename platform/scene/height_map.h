#pragma once
// A height map: the one description of a terrain's ground that both the drawn terrain and the
// terrain collider read. The grid starts at its object's origin and spans `size` (x, z) along
// the object's +x and +z axes; `heights` holds `columns` samples per row, row after row along
// +z, each a height in scene units above the origin. Each grid cell is split into two
// triangles along the diagonal from (column, row + 1) to (column + 1, row).

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/assets.h"
#include "platform/scene/fields.h"

namespace dh {

/// Why `count` samples in rows of `columns` over `size` make no terrain grid, or "" when they do.
std::string height_grid_problem(int columns, Vec2 size, std::size_t count);

class HeightMap : public Asset {
public:
    static constexpr const char* kAssetKind = "height map";

    /// Samples per row (along x).
    int columns = 2;
    /// Extent of the grid along x and z.
    Vec2 size{1, 1};
    /// Samples, row after row along +z, `columns` to a row.
    std::vector<float> heights;

    /// Rows of samples (along z).
    int rows() const { return columns > 0 ? static_cast<int>(heights.size()) / columns : 0; }
    /// The sample of a column and row.
    float sample(int column, int row) const {
        return heights[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column)];
    }
    /// Why the grid is unusable, or "".
    std::string problem() const { return height_grid_problem(columns, size, heights.size()); }
    /// Height of the surface at local (x, z), on the cell's triangles; clamped to the grid's edge.
    float height_at(float x, float z) const;
};

/// The asset loader (every asset library has it): a height-map file path ("terrain/x.json", looked up as given and under
/// assets/) or inline {"columns": n, "size": [x, z], "heights": [h, ...]}.
std::shared_ptr<HeightMap> load_height_map(const Json& value, AssetLibrary& assets);

template <>
struct FieldCodec<std::shared_ptr<HeightMap>> {
    static void read(const Json& j, std::shared_ptr<HeightMap>& v, FieldReader& r) {
        if (j.is_null()) v.reset();
        else v = r.assets().load<HeightMap>(j);
    }
    static Json write(const std::shared_ptr<HeightMap>& v) { return v ? Json(v->path()) : Json(nullptr); }
    static std::string type_name() { return "asset height map"; }
};

}  // namespace dh
