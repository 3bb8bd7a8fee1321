/*
 * Lays out child objects in a centred grid, all sharing one mesh and material. cells_ remembers
 * them, so a field change can remove the old set before build() makes the next.
 */
#include "platform/render/mesh_grid.h"

#include <algorithm>

#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene/world.h"

namespace dh {

void MeshGrid::on_create() { build(); }

void MeshGrid::on_fields_changed() {
    for (Ref<SceneObject>& cell : cells_)
        if (SceneObject* o = cell.get()) {
            o->set_active(false);
            world().destroy(*o);
        }
    cells_.clear();
    build();
}

void MeshGrid::build() {
    if (!mesh) mesh = Mesh::primitive("box");
    const int columns = this->columns, rows = this->rows;
    // A count beyond the grid is cut to its capacity: 2000 in 40 by 40 makes 1600 cells.
    int n = std::clamp(static_cast<int>(count), 0, columns * rows);
    // Centre of the top-left cell: 40 columns at spacing 1 start at x = -19.5 and end at 19.5.
    Vec2 origin(-0.5f * static_cast<float>(columns - 1) * spacing.x, 0.5f * static_cast<float>(rows - 1) * spacing.y);
    for (int i = 0; i < n; ++i) {
        int c = i % columns, r = i / columns;
        SceneObject& cell = world().create_object("cell " + std::to_string(i), &object());
        cells_.emplace_back(&cell);
        cell.placement().set_local_position(
            {origin.x + static_cast<float>(c) * spacing.x, origin.y - static_cast<float>(r) * spacing.y, 0});
        cell.placement().set_local_scale(size);
        cell.add<MeshFilter>().mesh = mesh;
        MeshRenderer& mr = cell.add<MeshRenderer>();
        if (material) mr.materials.push_back(material);
    }
}

}  // namespace dh
