#pragma once
// The mesh filter component: which mesh its object's renderer draws.

#include <memory>

#include "platform/render/mesh.h"
#include "platform/scene/component.h"
#include "platform/scene/fields.h"

namespace dh {

class MeshFilter : public Component {
public:
    /// A primitive name, a mesh file or inline arrays in scene data. Meshes loaded by name are
    /// shared by every filter that names them: give a filter its own mesh before editing it.
    std::shared_ptr<Mesh> mesh;

    static constexpr auto fields = std::tuple{field("mesh", &MeshFilter::mesh)};

    void set_mesh(std::shared_ptr<Mesh> m) { mesh = std::move(m); }
};

}  // namespace dh
