/*
 * Loads terrain heights from a JSON file or an inline object and samples them between grid points.
 * load_height_map picks the source, and parse checks each value before converting it, then checks
 * the finished map as a whole. height_at does no checking of its own: it needs a size above 0 and
 * at least two rows and two columns.
 */
#include "platform/scene/height_map.h"

#include <algorithm>
#include <cmath>

namespace dh {

// Returns an empty string for a usable grid. The column test must come first, because count is
// divided by columns below. With 3 columns, 6 heights pass, 7 do not fill the rows, and 3 make
// only one row.
std::string height_grid_problem(int columns, Vec2 size, std::size_t count) {
    if (columns < 2) return "\"columns\" must be at least 2, got " + std::to_string(columns);
    if (count % static_cast<std::size_t>(columns) != 0)
        return std::to_string(count) + " heights do not fill rows of " + std::to_string(columns) + " columns";
    if (count / static_cast<std::size_t>(columns) < 2)
        return "a terrain needs at least 2 rows of " + std::to_string(columns) + " heights";
    if (!(size.x > 0 && size.y > 0)) return "\"size\" must be above 0 on both axes";
    return {};
}

float HeightMap::height_at(float x, float z) const {
    const int cols = columns, rws = rows();
    // Points outside the terrain take the height at its edge. With size.x 10 and 5 columns, x = 3
    // gives cx = 1.2, so i = 1 and fx = 0.2.
    const float cx = std::clamp(x / size.x, 0.0f, 1.0f) * static_cast<float>(cols - 1);
    const float cz = std::clamp(z / size.y, 0.0f, 1.0f) * static_cast<float>(rws - 1);
    // At the far edge cx is cols - 1, and the cap keeps i + 1 inside the grid: with 5 columns, cx
    // = 4 gives i = 3 and fx = 1.
    const int i = std::min(static_cast<int>(cx), cols - 2), j = std::min(static_cast<int>(cz), rws - 2);
    const float fx = cx - static_cast<float>(i), fz = cz - static_cast<float>(j);
    const float h00 = sample(i, j), h10 = sample(i + 1, j), h01 = sample(i, j + 1), h11 = sample(i + 1, j + 1);
    // Each cell is two flat triangles that meet on the diagonal from h10 to h01, where both
    // formulas give the same height. With h00 = 0, h10 = 2 and h01 = 4, the point fx = 0.25, fz =
    // 0.5 has height 2.5.
    if (fx + fz <= 1) return h00 + fx * (h10 - h00) + fz * (h01 - h00);
    return h11 + (1 - fx) * (h01 - h11) + (1 - fz) * (h10 - h11);
}

namespace {

std::shared_ptr<HeightMap> parse(const Json& j, const std::string& where) {
    // Always throws, so the code after a failed check does not run.
    auto fail = [&](const std::string& what) { throw AssetError(where + ": " + what); };
    if (!j.is_object()) fail("a height map must be a JSON object {\"columns\", \"size\", \"heights\"}");
    for (const auto& [k, v] : j.items())
        if (k != "columns" && k != "size" && k != "heights")
            fail("unknown key \"" + k + "\" (expected columns, size, heights)");
    for (const char* key : {"columns", "size", "heights"})
        if (!j.contains(key)) fail(std::string("a height map needs \"") + key + "\"");
    auto map = std::make_shared<HeightMap>();
    const Json& columns = j["columns"];
    if (std::string why = integer_problem(columns, -1'000'000, 1'000'000); !why.empty()) fail("\"columns\": " + why);
    map->columns = columns.get<int>();
    const Json& size = j["size"];
    constexpr double most = 1e6;  // metres, or heights
    if (!size.is_array() || size.size() != 2 || !size[0].is_number() || !size[1].is_number())
        fail("\"size\" must be [x, z], got " + size.dump());
    for (int i = 0; i < 2; ++i)
        if (std::string why = finite_problem(size[i], -most, most); !why.empty()) fail("\"size\"[" + std::to_string(i) + "]: " + why);
    map->size = {size[0].get<float>(), size[1].get<float>()};
    const Json& heights = j["heights"];
    if (!heights.is_array()) fail("\"heights\" must be a list of numbers");
    map->heights.reserve(heights.size());
    for (std::size_t i = 0; i < heights.size(); ++i) {
        if (!heights[i].is_number()) fail("heights[" + std::to_string(i) + "] is not a number: " + heights[i].dump());
        if (std::string why = finite_problem(heights[i], -most, most); !why.empty())
            fail("heights[" + std::to_string(i) + "]: " + why);
        map->heights.push_back(heights[i].get<float>());
    }
    if (std::string p = map->problem(); !p.empty()) fail(p);
    return map;
}

}  // namespace

std::shared_ptr<HeightMap> load_height_map(const Json& value, AssetLibrary& assets) {
    if (value.is_string()) {
        const std::string path = value.get<std::string>();
        const Json doc = assets.read_json(path);
        // The path becomes the prefix of error messages, so a bad value is reported with its file.
        return parse(doc, path);
    }
    if (value.is_object()) return parse(value, "height map");
    throw AssetError("a height map is a file path (\"terrain/x.json\") or an inline {\"columns\", \"size\", \"heights\"}");
}

}  // namespace dh
