/*
 * Packs a mesh's separate attribute arrays into one float array, vertex by vertex. The layout is
 * built first from what the mesh carries, and interleaving then follows its offsets and stride, so
 * both must describe the same attributes. The mesh check lets an attribute array be empty, because
 * interleaving fills the gap with defaults.
 */
#include "platform/render/vertex_layout.h"

#include "platform/render/mesh.h"

namespace dh {

// The stride so far is the new attribute's offset, so it is stored before it grows. The array has
// room for five entries, one per kind.
void VertexLayout::add(VertexAttribute a) {
    attributes[static_cast<std::size_t>(count++)] = {a, vertex_location(a), vertex_components(a), stride};
    stride += vertex_components(a) * 4;
}

const VertexLayout::Attribute* VertexLayout::find(VertexAttribute a) const {
    for (int i = 0; i < count; ++i)
        if (attributes[static_cast<std::size_t>(i)].kind == a) return &attributes[static_cast<std::size_t>(i)];
    return nullptr;
}

VertexLayout VertexLayout::of(const Mesh& mesh) {
    VertexLayout l;
    // The first three take 12 + 12 + 8 = 32 bytes. Tangents then start at 32; colours start at 48
    // after tangents, or at 32 without them.
    l.add(VertexAttribute::Position);
    l.add(VertexAttribute::Normal);
    l.add(VertexAttribute::Uv);
    if (!mesh.tangents().empty()) l.add(VertexAttribute::Tangent);
    if (!mesh.colors().empty()) l.add(VertexAttribute::Color);
    return l;
}

void VertexLayout::interleave(const Mesh& m, std::vector<float>& out) const {
    const auto& v = m.vertices();
    const std::size_t floats = static_cast<std::size_t>(stride / 4);
    out.assign(v.size() * floats, 0.0f);
    // An array counts only when it has one entry per vertex; otherwise every vertex gets that
    // attribute's default.
    const bool has_n = m.normals().size() == v.size(), has_uv = m.uvs().size() == v.size();
    const bool has_t = m.tangents().size() == v.size(), has_c = m.colors().size() == v.size();
    for (int a = 0; a < count; ++a) {
        const Attribute& at = attributes[static_cast<std::size_t>(a)];
        // Offsets are in bytes but the pointer steps in floats: offset 32 starts at float 8, and
        // each step skips a whole vertex.
        float* d = out.data() + at.offset / 4;
        for (std::size_t i = 0; i < v.size(); ++i, d += floats) {
            switch (at.kind) {
                case VertexAttribute::Position: d[0] = v[i].x, d[1] = v[i].y, d[2] = v[i].z; break;
                case VertexAttribute::Normal: {
                    Vec3 n = has_n ? m.normals()[i] : Vec3(0, 1, 0);
                    d[0] = n.x, d[1] = n.y, d[2] = n.z;
                    break;
                }
                case VertexAttribute::Uv: {
                    Vec2 t = has_uv ? m.uvs()[i] : Vec2(0);
                    d[0] = t.x, d[1] = t.y;
                    break;
                }
                case VertexAttribute::Tangent: {
                    const Vec4 t = has_t ? m.tangents()[i] : Vec4(1, 0, 0, 1);
                    d[0] = t.x, d[1] = t.y, d[2] = t.z, d[3] = t.w;
                    break;
                }
                case VertexAttribute::Color: {
                    const Vec4 c = has_c ? m.colors()[i] : Vec4(1);
                    d[0] = c.x, d[1] = c.y, d[2] = c.z, d[3] = c.w;
                    break;
                }
            }
        }
    }
}

std::string mesh_vertex_problem(const Mesh& m) {
    const auto& v = m.vertices();
    if (v.empty()) return "no vertices";
    // Zero passes as "not given"; a partial array does not.
    auto off = [&](std::size_t n) { return n != 0 && n != v.size(); };
    if (off(m.normals().size()) || off(m.uvs().size()))
        return std::to_string(m.normals().size()) + " normals and " + std::to_string(m.uvs().size()) +
               " texture coordinates for " + std::to_string(v.size()) + " vertices";
    if (off(m.tangents().size()) || off(m.colors().size()))
        return std::to_string(m.tangents().size()) + " tangents and " + std::to_string(m.colors().size()) +
               " colours for " + std::to_string(v.size()) + " vertices";
    // Indices count from zero, so with 4 vertices 3 passes and 4 is reported.
    for (std::size_t s = 0; s < m.submesh_count(); ++s)
        for (std::int32_t i : m.triangles(s))
            if (i < 0 || static_cast<std::size_t>(i) >= v.size())
                return "triangle index " + std::to_string(i) + " is out of range (" + std::to_string(v.size()) +
                       " vertices)";
    return {};
}

}  // namespace dh
