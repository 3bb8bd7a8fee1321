#pragma once
// Fills a grid in its object's local x-y plane with copies of a mesh: `count` cells of a
// `columns` x `rows` grid, row by row from the top left, each a child object with a mesh filter
// and a mesh renderer. Used by test and benchmark scenes to build many objects from one line.

#include <memory>
#include <vector>

#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/scene/component.h"
#include "platform/scene/fields.h"

namespace dh {

class MeshGrid : public Component {
    // Written by name at run time (the cells are then made again).
    /// At most 100,000 cells of a grid at most 1,000 by 1,000; larger values stop the load.
    BoundedInt<0, 100'000> count = 1000;
    BoundedInt<1, 1'000> columns = 40;
    BoundedInt<1, 1'000> rows = 40;
    /// Distance between cell centres along x and y.
    Vec2 spacing{1, 1};
    /// Scale of each copy.
    Vec3 size{0.5f, 0.5f, 0.5f};
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;

public:
    static constexpr auto fields =
        std::tuple{field("count", &MeshGrid::count),     field("columns", &MeshGrid::columns),
                   field("rows", &MeshGrid::rows),       field("spacing", &MeshGrid::spacing),
                   field("size", &MeshGrid::size),       field("mesh", &MeshGrid::mesh),
                   field("material", &MeshGrid::material)};

    void on_create() override;
    /// New fields build the cells again; the old ones are switched off at once and destroyed.
    void on_fields_changed() override;

private:
    void build();
    std::vector<Ref<SceneObject>> cells_;
};

}  // namespace dh
