#include "platform/render/vertex_layout.h"

#include "platform/render/mesh.h"

namespace dh {

void VertexLayout::add(VertexAttribute a) {
    attributes[static_cast<std::size_t>(count++)] = {a, vertex_location(a), vertex_components(a), stride};
    stride += vertex_components(a) * 4;
}

const VertexLayout::Attribute* VertexLayout::find(VertexAttribute a) const {
    for (int i = 0; i < count; ++i)
        if (attributes[static_cast<std::size_t>(i)].kind == a) return &attributes[static_cast<std::size_t>(i)];
    return nullptr;
}

VertexLayout VertexLayout::of(const Mesh& /*mesh*/) {
    VertexLayout l;
    l.add(VertexAttribute::Position);
    l.add(VertexAttribute::Normal);
    l.add(VertexAttribute::Uv);
    return l;
}

void VertexLayout::interleave(const Mesh& m, std::vector<float>& out) const {
    const auto& v = m.vertices();
    const std::size_t floats = static_cast<std::size_t>(stride / 4);
    out.assign(v.size() * floats, 0.0f);
    const bool has_n = m.normals().size() == v.size(), has_uv = m.uvs().size() == v.size();
    for (int a = 0; a < count; ++a) {
        const Attribute& at = attributes[static_cast<std::size_t>(a)];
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
                case VertexAttribute::Tangent: d[0] = 1, d[3] = 1; break;
                case VertexAttribute::Color: d[0] = d[1] = d[2] = d[3] = 1; break;
            }
        }
    }
}

std::string mesh_vertex_problem(const Mesh& m) {
    const auto& v = m.vertices();
    if (v.empty()) return "no vertices";
    if ((!m.normals().empty() && m.normals().size() != v.size()) || (!m.uvs().empty() && m.uvs().size() != v.size()))
        return std::to_string(m.normals().size()) + " normals and " + std::to_string(m.uvs().size()) +
               " texture coordinates for " + std::to_string(v.size()) + " vertices";
    for (std::size_t s = 0; s < m.submesh_count(); ++s)
        for (std::int32_t i : m.triangles(s))
            if (i < 0 || static_cast<std::size_t>(i) >= v.size())
                return "triangle index " + std::to_string(i) + " is out of range (" + std::to_string(v.size()) +
                       " vertices)";
    return {};
}

}  // namespace dh
