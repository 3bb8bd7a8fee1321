#include "platform/physics/terrain_collider.h"

#include "platform/scene/object.h"

namespace dh {

std::string TerrainCollider::problem() const { return height_grid_problem(columns, size, heights.size()); }

void TerrainCollider::set_heightmap(std::shared_ptr<HeightMap> map) {
    static_cast<std::shared_ptr<HeightMap>&>(heightmap) = map;
    if (!map) return;
    columns = map->columns;
    size = map->size;
    heights.assign(map->heights.begin(), map->heights.end());
    refresh_shape();
}

void FieldCodec<TerrainHeightMap>::read(const Json& j, TerrainHeightMap& v, FieldReader& r) {
    FieldCodec<std::shared_ptr<HeightMap>>::read(j, v, r);
    // The grid is copied once every field is set, so that inline heights can be refused.
    const TerrainHeightMap* where = &v;
    r.defer([where](FieldReader& rr) {
        if (!rr.owner()) return;
        for (const auto& comp : rr.owner()->components())
            if (auto* c = dynamic_cast<TerrainCollider*>(comp.get()); c && &c->heightmap == where && c->heightmap) {
                if (!c->heights.empty()) throw FieldError{"give either \"heightmap\" or \"heights\", not both"};
                c->set_heightmap(c->heightmap);
            }
    });
}

}  // namespace dh
