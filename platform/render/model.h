#pragma once
// Models from glTF 2.0 files (.gltf, .glb): meshes (positions, normals, tangents, texture
// coordinates, vertex colours; one sub-mesh per primitive), materials mapped onto the lit
// material, the node tree and node animations as transform clips. A model is an asset: loaded once
// per path and shared. glTF is right-handed; the loader mirrors x so that a model whose front faces
// +z in the file faces +z here, with y up.
//
// Scene data uses a model as an object source (docs/scene-format.md, Models):
//   {"name": "Stalker", "model": "models/stalker.glb"}
//   {"name": "Table", "model": {"path": "models/table.glb", "merge": true, "collider": "mesh"}}

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/math.h"
#include "platform/render/anim/animation_clip.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/scene/assets.h"

namespace dh {

class Model : public Asset {
public:
    static constexpr const char* kAssetKind = "model";

    struct Node {
        std::string name;  // unique among its siblings, without '/'
        int parent = -1;
        std::vector<int> children;
        Vec3 position{0};
        Quat rotation{1, 0, 0, 0};
        Vec3 scale{1};
        int mesh = -1;
        /// Nodes named "collider..." are boxes for physics, not drawn.
        bool collider_box = false;
    };

    /// One per glTF mesh, one sub-mesh per triangle primitive.
    std::vector<std::shared_ptr<Mesh>> meshes;
    /// For each mesh, the material of each sub-mesh (an index into `materials`).
    std::vector<std::vector<int>> mesh_materials;
    /// The file's materials, then a plain lit one for primitives that name none.
    std::vector<std::shared_ptr<Material>> materials;
    std::vector<Node> nodes;
    /// Top nodes of the model's scene, in order.
    std::vector<int> roots;
    /// Node animations; tracks target nodes by their path from the model's top (see node_path).
    std::vector<std::shared_ptr<AnimationClip>> animations;

    /// A node's child path from the model's top, e.g. "Body/Head".
    std::string node_path(int node) const;
    /// A node's transform in model space.
    Mat4 model_matrix(int node) const;
    /// Every drawn mesh in model space, one sub-mesh per material (`merged_materials()`); made once.
    std::shared_ptr<Mesh> merged() const;
    const std::vector<int>& merged_materials() const;
    /// Bounds of every drawn mesh in model space.
    Bounds bounds() const;

private:
    mutable std::shared_ptr<Mesh> merged_;
    mutable std::vector<int> merged_materials_;
};

/// Parses a glTF 2.0 file held in `bytes`; `label` names it in messages. Throws AssetError.
std::shared_ptr<Model> parse_model(const std::vector<unsigned char>& bytes, const std::string& label,
                                   const AssetLibrary* assets = nullptr);

/// The asset loader: a model file path ("models/x.glb").
std::shared_ptr<Model> load_model(const nlohmann::json& value, AssetLibrary& assets);

/// Registers the model loader, the "model" object source and the model forms of the mesh,
/// material and clip values ({"model": PATH, "mesh": n}, {"model": PATH, "merged": true},
/// {"model": PATH, "material": n}, {"model": PATH, "animation": NAME}).
void install_models(AssetLibrary& assets);

/// The "model" object source: a scene-format document of the model's node tree (or one merged
/// mesh), its colliders and an Animator with one state per animation.
std::shared_ptr<ObjectSource> model_source(const nlohmann::json& value, AssetLibrary& assets);

}  // namespace dh
