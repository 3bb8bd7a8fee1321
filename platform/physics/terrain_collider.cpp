/*
 * Keeps a terrain collider's grid in step with its source, either inline heights or a shared
 * height map. The map's values are copied into the collider's own fields, and applied_ remembers
 * which map they came from, so that a map is copied again only when it is replaced.
 */
#include "platform/physics/terrain_collider.h"

#include "platform/scene/object.h"

namespace dh {

std::string TerrainCollider::problem() const { return height_grid_problem(columns_, size_, heights_.size()); }

void TerrainCollider::set_grid(int columns, Vec2 size, HeightSamples heights) {
    // The map has to go before fields_changed; otherwise on_fields_changed would see an unapplied
    // map and overwrite the inline grid.
    heightmap_.reset();
    applied_ = nullptr;
    columns_ = columns;
    size_ = size;
    heights_ = std::move(heights);
    fields_changed();
}

void TerrainCollider::set_heightmap(std::shared_ptr<HeightMap> map) {
    static_cast<std::shared_ptr<HeightMap>&>(heightmap_) = map;
    // Recorded before fields_changed, so that on_fields_changed does not copy the same map a
    // second time.
    applied_ = map.get();
    if (!map) return;
    columns_ = map->columns;
    size_ = map->size;
    heights_.assign(map->heights.begin(), map->heights.end());
    fields_changed();
}

void TerrainCollider::on_fields_changed() {
    // Compares addresses, so edits inside the same map object are not noticed here.
    if (heightmap_ && heightmap_.get() != applied_) {
        applied_ = heightmap_.get();
        columns_ = heightmap_->columns;
        size_ = heightmap_->size;
        heights_.assign(heightmap_->heights.begin(), heightmap_->heights.end());
    }
    Collider::on_fields_changed();
}

void FieldCodec<TerrainHeightMap>::read(const Json& j, TerrainHeightMap& v, FieldReader& r) {
    FieldCodec<std::shared_ptr<HeightMap>>::read(j, v, r);
    // The grid is copied once every field is set, so that inline heights can be refused.
    const TerrainHeightMap* where = &v;
    r.defer([where](FieldReader& rr) {
        if (!rr.owner()) return;
        for (const auto& comp : rr.owner()->components())
            if (auto* c = dynamic_cast<TerrainCollider*>(comp.get()); c && &c->heightmap() == where && c->heightmap()) {
                // Heights already present at this point count as given inline.
                if (!c->heights().empty()) throw FieldError{"give either \"heightmap\" or \"heights\", not both"};
                c->set_heightmap(c->heightmap());
            }
    });
}

}  // namespace dh
