/*
 * Turns a height map into the mesh a terrain draws and keeps that mesh in step with the terrain's
 * fields. Creation and field changes both end in rebuild(), which asks the map for problems,
 * builds the mesh or drops it, and hands the result to the mesh filter on the same object. On
 * creation the default material goes in before the rebuild, because the rebuild searches the
 * materials for a normal map.
 */
#include "platform/render/terrain.h"

#include <algorithm>
#include <vector>

#include "platform/render/mesh_filter.h"
#include "platform/render/texture.h"
#include "platform/scene/field_codecs.h"
#include "platform/scene/world.h"

namespace dh {

void FieldCodec<TileSize>::read(const Json& j, TileSize& v, FieldReader&) {
    if (!j.is_number()) throw FieldError{"expected a number above 0, got " + json_kind(j)};
    // Written as !(x > 0) so that a NaN fails as well as zero and negatives.
    if (!(j.get<double>() > 0)) throw FieldError{"expected a number above 0, got " + j.dump()};
    if (std::string why = finite_problem(j, 0, 1e6); !why.empty()) throw FieldError{why};
    v.value = j.get<float>();
}

std::shared_ptr<Mesh> build_terrain_mesh(const HeightMap& map, float tile) {
    const int cols = map.columns, rows = map.rows();
    // Samples sit on the cell corners, so 5 columns over a width of 8 are 2 apart. A map needs at
    // least two columns and two rows, or this divides by zero.
    const float dx = map.size.x / static_cast<float>(cols - 1), dz = map.size.y / static_cast<float>(rows - 1);
    const std::size_t n = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
    std::vector<Vec3> vertices, normals;
    std::vector<Vec2> uvs;
    vertices.reserve(n);
    normals.reserve(n);
    uvs.reserve(n);
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            const Vec3 p(static_cast<float>(i) * dx, map.sample(i, j), static_cast<float>(j) * dz);
            vertices.push_back(p);
            uvs.push_back(Vec2(p.x, p.z) / tile);
            // Slopes from the neighbouring samples (one-sided at the edges).
            const int i0 = std::max(i - 1, 0), i1 = std::min(i + 1, cols - 1);
            const int j0 = std::max(j - 1, 0), j1 = std::min(j + 1, rows - 1);
            // The span is two cells inside the map and one at a border, so dividing by i1 - i0
            // keeps edge slopes to scale.
            const float sx = (map.sample(i1, j) - map.sample(i0, j)) / (static_cast<float>(i1 - i0) * dx);
            const float sz = (map.sample(i, j1) - map.sample(i, j0)) / (static_cast<float>(j1 - j0) * dz);
            normals.push_back(glm::normalize(Vec3(-sx, 1, -sz)));
        }
    // Split along (i, j + 1)-(i + 1, j), as the collider does; corners run clockwise seen from above.
    std::vector<std::int32_t> tris;
    tris.reserve(static_cast<std::size_t>(cols - 1) * static_cast<std::size_t>(rows - 1) * 6);
    for (int j = 0; j + 1 < rows; ++j)
        for (int i = 0; i + 1 < cols; ++i) {
            // With 3 columns, cell (1, 0) has a = 1, b = 4, c = 2, d = 5 and gives triangles 1-4-2
            // and 2-4-5.
            const std::int32_t a = j * cols + i, b = a + cols, c = a + 1, d = b + 1;
            tris.insert(tris.end(), {a, b, c, c, b, d});
        }
    auto mesh = std::make_shared<Mesh>("terrain");
    mesh->set_vertices(vertices);
    mesh->set_normals(normals);
    mesh->set_uvs(uvs);
    mesh->set_triangles(tris);
    mesh->recalculate_bounds();
    return mesh;
}

std::shared_ptr<Material> default_terrain_material() {
    auto m = std::make_shared<Material>(MaterialKind::Lit, "terrain");
    // Dark soil blotched with dry grass.
    m->set_texture("_MainTex", Texture::procedural("dirt", 256, 11, {{0.20f, 0.21f, 0.12f, 1}, {0.38f, 0.36f, 0.20f, 1}}, 4));
    return m;
}

void Terrain::rebuild() {
    if (!heightmap_) {
        mesh_.reset();
    } else if (std::string p = heightmap_->problem(); !p.empty()) {
        world().log().error("Terrain on \"" + object().path() + "\": " + heightmap_->path() + ": " + p);
        mesh_.reset();
    } else {
        // A positive number too small for a float is read as 0; the fallback to 1 keeps the
        // texture coordinates finite.
        mesh_ = build_terrain_mesh(*heightmap_, tile_.value > 0 ? tile_.value : 1);
        // A normal-mapped ground bends along +u (x) and +v (z).
        for (const auto& m : materials)
            if (m && m->find_texture("_BumpMap")) {
                mesh_->recalculate_tangents();
                break;
            }
    }
    MeshFilter* filter = object().get<MeshFilter>().get();
    if (!filter) filter = &object().add<MeshFilter>();
    // Assigned even when null, so a map that was removed or has a problem also takes the old mesh
    // off the filter.
    filter->mesh = mesh_;
}

void Terrain::on_create() {
    MeshRenderer::on_create();
    if (materials.empty()) materials.push_back(default_terrain_material());
    if (!heightmap_) world().log().error("Terrain on \"" + object().path() + "\" has no \"heightmap\"; it draws nothing");
    rebuild();
}

void Terrain::on_fields_changed() {
    MeshRenderer::on_fields_changed();
    rebuild();
}

}  // namespace dh
