#pragma once
// The terrain that is drawn: a height map turned into a mesh with one vertex per sample, smooth
// normals from the samples and texture coordinates that repeat every `tile` scene units. Its
// triangles are those of the terrain collider that reads the same height map. It is a mesh
// renderer in every other respect (materials, shadows, culling, switching it or its object off
// stops the drawing) and draws through a mesh filter on its object, added when missing. With no
// material it draws a lit, tiled ground texture.

#include <memory>
#include <utility>

#include "platform/render/mesh.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene/height_map.h"

namespace dh {

/// A length in scene units that must be above zero.
struct TileSize {
    float value = 4;
};

template <>
struct FieldCodec<TileSize> {
    static void read(const Json& j, TileSize& v, FieldReader& r);
    static Json write(TileSize v) { return v.value; }
    static std::string type_name() { return "number above 0"; }
};

class Terrain : public MeshRenderer {
public:
    /// The ground's samples; a terrain without one draws nothing.
    const std::shared_ptr<HeightMap>& heightmap() const { return heightmap_; }
    void set_heightmap(std::shared_ptr<HeightMap> map) {
        heightmap_ = std::move(map);
        fields_changed();
    }
    /// Scene units covered by one repeat of the texture, along x and z.
    float tile() const { return tile_.value; }
    void set_tile(TileSize t) {
        tile_ = t;
        fields_changed();
    }

    /// The mesh drawn (null until the terrain is created with a height map).
    const std::shared_ptr<Mesh>& mesh() const { return mesh_; }

    void on_create() override;
    /// The mesh is built again from the height map, the tile and the materials (a normal map
    /// adds tangents): after a field is written, or a material's textures are.
    void on_fields_changed() override;

private:
    void rebuild();
    std::shared_ptr<HeightMap> heightmap_;
    TileSize tile_;
    std::shared_ptr<Mesh> mesh_;

public:
    static constexpr auto fields = std::tuple_cat(
        MeshRenderer::fields, std::tuple{field("heightmap", &Terrain::heightmap_), field("tile", &Terrain::tile_)});
};

/// The mesh of a height map: vertex (column, row) at index row * columns + column, texture
/// coordinates (x, z) / tile; two triangles per cell, fronts up.
std::shared_ptr<Mesh> build_terrain_mesh(const HeightMap& map, float tile);

/// The material of a terrain that names none: lit, a generated dirt-and-grass texture.
std::shared_ptr<Material> default_terrain_material();

}  // namespace dh
