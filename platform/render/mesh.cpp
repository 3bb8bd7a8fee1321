/*
 * Turns primitive names or JSON arrays into triangle meshes and derives the data a mesh can
 * compute for itself. load_mesh chooses between a built-in shape, which Builder accumulates and
 * done() hands over, and mesh_from_arrays, which checks each list first. Both paths fill the Mesh
 * through its setters, and the order matters: positions come before triangles, whose indices are
 * checked against them, and normals come before tangents, which are made perpendicular to them.
 * Setters and recalculations also raise the version, but derived data is refreshed only when a
 * recalculate method is called.
 */
#include "platform/render/mesh.h"

#include <cmath>
#include <limits>
#include <stdexcept>


namespace dh {

AssetUid::AssetUid() {
    // The counter is raised before it is read, so the first value is 1.
    static std::uint64_t next = 0;
    value = ++next;
}

void Mesh::clear() {
    vertices_.clear();
    normals_.clear();
    uvs_.clear();
    tangents_.clear();
    colors_.clear();
    // One empty sub-mesh remains, as in a new mesh. The name and uid stay, and the version goes on
    // growing instead of starting over, so the change is still seen.
    submeshes_.assign(1, {});
    bounds_ = {};
    touch();
}

// Bounds, normals and triangles keep describing the old positions until the caller replaces or
// recalculates them.
void Mesh::set_vertices(std::span<const Vec3> v) {
    vertices_.assign(v.begin(), v.end());
    touch();
}

void Mesh::set_normals(std::span<const Vec3> n) {
    normals_.assign(n.begin(), n.end());
    touch();
}

void Mesh::set_uvs(std::span<const Vec2> uv) {
    uvs_.assign(uv.begin(), uv.end());
    touch();
}

void Mesh::set_tangents(std::span<const Vec4> t) {
    tangents_.assign(t.begin(), t.end());
    touch();
}

void Mesh::set_colors(std::span<const Vec4> c) {
    colors_.assign(c.begin(), c.end());
    touch();
}

void Mesh::set_triangles(std::span<const std::int32_t> tris, std::size_t submesh) {
    // Both checks run before anything is written, so a refused list leaves the mesh as it was.
    if (tris.size() % 3 != 0)
        throw std::invalid_argument("mesh \"" + name_ + "\": " + std::to_string(tris.size()) +
                                    " triangle indices is not a multiple of 3");
    // Indices are checked against the positions held now, so set_vertices must come first. With 3
    // vertices, 0 to 2 pass. The sign test precedes the cast, which would turn -1 into a huge
    // number.
    for (std::int32_t i : tris)
        if (i < 0 || static_cast<std::size_t>(i) >= vertices_.size())
            throw std::invalid_argument("mesh \"" + name_ + "\": triangle index " + std::to_string(i) +
                                        " is out of range (" + std::to_string(vertices_.size()) + " vertices)");
    // Skipped sub-meshes come into being empty: setting number 2 on a new mesh gives three, with 0
    // and 1 holding no triangles.
    if (submesh >= submeshes_.size()) submeshes_.resize(submesh + 1);
    submeshes_[submesh].assign(tris.begin(), tris.end());
    touch();
}

const std::vector<std::int32_t>& Mesh::triangles(std::size_t submesh) const {
    // The result is a reference, so a sub-mesh past the end needs a list that outlives the call.
    static const std::vector<std::int32_t> none;
    return submesh < submeshes_.size() ? submeshes_[submesh] : none;
}

void Mesh::recalculate_bounds() {
    if (vertices_.empty()) {
        bounds_ = {};
    } else {
        // Starts from a real vertex, not from zero, which would pull the origin into every box: x
        // values 2 and 5 give 2 to 5, not 0 to 5.
        bounds_.min = bounds_.max = vertices_[0];
        for (const Vec3& v : vertices_) {
            bounds_.min = glm::min(bounds_.min, v);
            bounds_.max = glm::max(bounds_.max, v);
        }
    }
    touch();
}

void Mesh::recalculate_normals() {
    std::vector<Vec3> n(vertices_.size(), Vec3(0));
    for (const auto& tris : submeshes_)
        for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
            auto a = static_cast<std::size_t>(tris[t]), b = static_cast<std::size_t>(tris[t + 1]),
                 c = static_cast<std::size_t>(tris[t + 2]);
            // set_vertices can shrink the mesh after the triangles were checked, so indices may
            // point past the end by now.
            if (a >= n.size() || b >= n.size() || c >= n.size()) continue;
            // The cross product is twice as long as the face's area, so adding it without
            // normalizing gives large faces more say. A face without area adds nothing.
            Vec3 face = glm::cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
            n[a] += face;
            n[b] += face;
            n[c] += face;
        }
    for (Vec3& v : n) {
        float len = glm::length(v);
        // A vertex that no face uses, or whose faces cancel out, has no direction to normalize and
        // gets +y instead of a division by zero.
        v = len > 1e-20f ? v / len : Vec3(0, 1, 0);
    }
    normals_ = std::move(n);
    touch();
}

void Mesh::recalculate_tangents() {
    const std::size_t n = vertices_.size();
    // Cleared before the size test, so a mesh that lacks matching uvs or normals ends with no
    // tangents instead of outdated ones.
    tangents_.clear();
    touch();
    if (uvs_.size() != n || normals_.size() != n) return;
    std::vector<Vec3> along_u(n, Vec3(0)), along_v(n, Vec3(0));
    for (const auto& tris : submeshes_)
        for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
            auto a = static_cast<std::size_t>(tris[t]), b = static_cast<std::size_t>(tris[t + 1]),
                 c = static_cast<std::size_t>(tris[t + 2]);
            if (a >= n || b >= n || c >= n) continue;
            const Vec3 e1 = vertices_[b] - vertices_[a], e2 = vertices_[c] - vertices_[a];
            const Vec2 d1 = uvs_[b] - uvs_[a], d2 = uvs_[c] - uvs_[a];
            const float det = d1.x * d2.y - d2.x * d1.y;
            if (std::abs(det) < 1e-20f) continue;  // no texture area: no direction
            // dP/du and dP/dv of the face, each scaled to the face's area.
            const float area = glm::length(glm::cross(e1, e2));
            // Solves e1 = d1.x * du + d1.y * dv and e2 = d2.x * du + d2.y * dv. Edges (2,0,0) and
            // (0,3,0) with uv steps (1,0) and (0,1) give det 1, du (2,0,0) and dv (0,3,0). The
            // cross product's length is 6, so both are then stretched to length 6: the weight
            // depends on the face's size, not on how densely the texture repeats.
            Vec3 du = (e1 * d2.y - e2 * d1.y) / det, dv = (e2 * d1.x - e1 * d2.x) / det;
            const float lu = glm::length(du), lv = glm::length(dv);
            if (lu > 1e-20f) du *= area / lu;
            if (lv > 1e-20f) dv *= area / lv;
            for (std::size_t i : {a, b, c}) {
                along_u[i] += du;
                along_v[i] += dv;
            }
        }
    tangents_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 nrm = normals_[i];
        // Removes the part along the normal, which leaves the tangent in the surface plane.
        Vec3 t = along_u[i] - nrm * glm::dot(nrm, along_u[i]);
        if (glm::dot(t, t) < 1e-24f) t = glm::cross(along_v[i], nrm);  // +u from +v alone
        // With neither direction usable, any perpendicular will do. The x axis is crossed with the
        // normal unless they are nearly parallel, when the product would shrink towards zero; then
        // y is used.
        if (glm::dot(t, t) < 1e-24f) t = glm::cross(std::abs(nrm.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 1, 0), nrm);
        // A zero normal can still leave nothing to normalize, hence the fixed +x.
        t = glm::dot(t, t) > 0 ? glm::normalize(t) : Vec3(1, 0, 0);
        // On the "quad" primitive the normal is -z, +u is +x and +v is +y. The cross product of
        // normal and tangent is -y, against +v, so w is -1.
        tangents_[i] = Vec4(t, glm::dot(glm::cross(nrm, t), along_v[i]) < 0 ? -1.0f : 1.0f);
    }
}

namespace {

// Collects vertices and indices for one primitive. Each shape call appends its own vertices, so
// shapes that meet, such as a cylinder's wall and its caps, keep separate normals and a hard edge.
struct Builder {
    std::vector<Vec3> v, n;
    std::vector<Vec2> uv;
    std::vector<std::int32_t> tris;

    std::int32_t add(Vec3 p, Vec3 normal, Vec2 t) {
        v.push_back(p);
        n.push_back(normal);
        uv.push_back(t);
        return static_cast<std::int32_t>(v.size() - 1);
    }
    /// Corners top-left, top-right, bottom-left, bottom-right as seen from the front.
    void quad(std::int32_t tl, std::int32_t tr, std::int32_t bl, std::int32_t br) {
        // Both triangles run clockwise seen from the front, the order recalculate_normals also
        // takes as front, and share the edge from top-right to bottom-left.
        tris.insert(tris.end(), {tl, tr, bl, bl, tr, br});
    }
    /// A flat face centred on c with outward normal n, half sizes along right r and up u.
    void face(Vec3 c, Vec3 normal, Vec3 up, Vec2 half) {
        // For a face towards -z with up +y this gives +x, the viewer's right when looking along
        // +z.
        Vec3 right = glm::cross(up, -normal);
        std::int32_t tl = add(c - right * half.x + up * half.y, normal, {0, 1});
        std::int32_t tr = add(c + right * half.x + up * half.y, normal, {1, 1});
        std::int32_t bl = add(c - right * half.x - up * half.y, normal, {0, 0});
        std::int32_t br = add(c + right * half.x - up * half.y, normal, {1, 0});
        quad(tl, tr, bl, br);
    }
    /// A surface of revolution about y from a profile of (y, radius, normal y, normal radial)
    /// rows listed top to bottom.
    void revolve(const std::vector<Vec4>& profile, int segments) {
        const float kTau = 6.2831853f;
        std::int32_t first = static_cast<std::int32_t>(v.size());
        for (std::size_t r = 0; r < profile.size(); ++r) {
            const Vec4& p = profile[r];
            // v falls from 1 on the first row to 0 on the last in equal steps per row, whatever
            // their distance. The profile needs at least two rows, or this divides by zero.
            float tv = 1.0f - static_cast<float>(r) / static_cast<float>(profile.size() - 1);
            // The last column repeats the first position with u = 1 instead of 0, so the texture
            // closes at the seam: 24 segments make 25 vertices per row.
            for (int s = 0; s <= segments; ++s) {
                float phi = kTau * static_cast<float>(s) / static_cast<float>(segments);
                Vec3 radial(std::sin(phi), 0, -std::cos(phi));
                add(radial * p.y + Vec3(0, p.x, 0), glm::normalize(radial * p.w + Vec3(0, p.z, 0)),
                    {static_cast<float>(s) / static_cast<float>(segments), tv});
            }
        }
        const std::int32_t row = segments + 1;
        for (std::size_t r = 0; r + 1 < profile.size(); ++r)
            for (int s = 0; s < segments; ++s) {
                // With 24 segments and first = 0, row 1 and segment 2 give corners 27, 28, 52 and
                // 53. Adding first lets the surface follow vertices already collected.
                std::int32_t tl = first + static_cast<std::int32_t>(r) * row + s;
                quad(tl, tl + 1, tl + row, tl + row + 1);
            }
    }
    /// A flat disc at height y facing up (+y) or down.
    void cap(float y, float radius, bool up, int segments) {
        const float kTau = 6.2831853f;
        Vec3 normal(0, up ? 1.0f : -1.0f, 0);
        std::int32_t centre = add({0, y, 0}, normal, {0.5f, 0.5f});
        std::int32_t ring = static_cast<std::int32_t>(v.size());
        for (int s = 0; s < segments; ++s) {
            float phi = kTau * static_cast<float>(s) / static_cast<float>(segments);
            Vec3 radial(std::sin(phi), 0, -std::cos(phi));
            add(radial * radius + Vec3(0, y, 0), normal, {0.5f + radial.x * 0.5f, 0.5f + radial.z * 0.5f});
        }
        for (int s = 0; s < segments; ++s) {
            // The ring has no repeated seam vertex, because its uvs run on smoothly around the
            // disc, so the last segment wraps: with 24 segments, 23 joins 0.
            std::int32_t a = ring + s, b = ring + (s + 1) % segments;
            // phi grows from -z towards +x, so the order is swapped between the two sides to keep
            // each front facing outwards.
            if (up) tris.insert(tris.end(), {centre, b, a});
            else tris.insert(tris.end(), {centre, a, b});
        }
    }
    std::shared_ptr<Mesh> done(const std::string& name) {
        auto m = std::make_shared<Mesh>(name);
        m->set_vertices(v);
        m->set_normals(n);
        m->set_uvs(uv);
        // Comes after set_vertices, which the index check relies on; the tangents below also need
        // the normals, uvs and triangles in place.
        m->set_triangles(tris);
        m->recalculate_tangents();
        m->recalculate_bounds();
        return m;
    }
};

std::vector<Vec4> sphere_profile(int rings, float radius, float y_offset_top, float y_offset_bottom) {
    // Upper half on y_offset_top, lower half on y_offset_bottom (equal for a sphere).
    std::vector<Vec4> out;
    const float kPi = 3.14159265f;
    for (int r = 0; r <= rings; ++r) {
        float theta = kPi * static_cast<float>(r) / static_cast<float>(rings);
        float ny = std::cos(theta), nr = std::sin(theta);
        float centre = r * 2 <= rings ? y_offset_top : y_offset_bottom;
        out.push_back({centre + ny * radius, nr * radius, ny, nr});
        // A capsule needs the equator twice, once per offset, and the band between the two rows
        // becomes its straight wall. With 16 rings, radius 0.5 and offsets 0.5 and -0.5, row 8 is
        // at y = 0.5 and the extra row at -0.5, for a height of 2. Only an even ring count has a
        // row exactly there.
        if (r * 2 == rings && y_offset_top != y_offset_bottom)
            out.push_back({y_offset_bottom, radius, 0, 1});
    }
    return out;
}

}  // namespace

const char* Mesh::primitive_names() { return "box, plane, quad, sphere, capsule, cylinder"; }

std::shared_ptr<Mesh> Mesh::primitive(const std::string& name) {
    Builder b;
    const int kSegments = 24;
    if (name == "box") {
        b.face({0, 0, -0.5f}, {0, 0, -1}, {0, 1, 0}, {0.5f, 0.5f});
        b.face({0.5f, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5f, 0.5f});
        b.face({0, 0, 0.5f}, {0, 0, 1}, {0, 1, 0}, {0.5f, 0.5f});
        b.face({-0.5f, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0.5f, 0.5f});
        // Top and bottom take +z and -z as their up, which makes u run along +x on both.
        b.face({0, 0.5f, 0}, {0, 1, 0}, {0, 0, 1}, {0.5f, 0.5f});
        b.face({0, -0.5f, 0}, {0, -1, 0}, {0, 0, -1}, {0.5f, 0.5f});
    } else if (name == "plane") {
        b.face({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 5});
    } else if (name == "quad") {
        b.face({0, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0.5f, 0.5f});
    } else if (name == "sphere") {
        b.revolve(sphere_profile(16, 0.5f, 0, 0), kSegments);
    } else if (name == "capsule") {
        b.revolve(sphere_profile(16, 0.5f, 0.5f, -0.5f), kSegments);
    } else if (name == "cylinder") {
        b.revolve({{1, 0.5f, 0, 1}, {-1, 0.5f, 0, 1}}, kSegments);
        b.cap(1, 0.5f, true, kSegments);
        b.cap(-1, 0.5f, false, kSegments);
    } else {
        throw std::invalid_argument("unknown mesh primitive \"" + name + "\" (primitives: " + primitive_names() + ")");
    }
    return b.done(name);
}

namespace {

template <int N, class V>
std::vector<V> read_rows(const nlohmann::json& j, const std::string& where, const char* key) {
    std::vector<V> out;
    // An absent key gives the same empty result as an empty list, so callers treat both as not
    // supplied.
    if (!j.contains(key)) return out;
    const nlohmann::json& a = j[key];
    if (!a.is_array()) throw AssetError(where + ": \"" + key + "\" must be a list");
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!a[i].is_array() || a[i].size() != N)
            throw AssetError(where + ": " + key + "[" + std::to_string(i) + "] must be a list of " + std::to_string(N) + " numbers");
        V v{};
        for (int k = 0; k < N; ++k) {
            if (!a[i][k].is_number())
                throw AssetError(where + ": " + key + "[" + std::to_string(i) + "] must hold numbers");
            if (std::string why = finite_problem(a[i][k], -1e9, 1e9); !why.empty())
                throw AssetError(where + ": " + key + "[" + std::to_string(i) + "][" + std::to_string(k) + "]: " + why);
            v[k] = a[i][k].get<float>();
        }
        out.push_back(v);
    }
    return out;
}

std::shared_ptr<Mesh> mesh_from_arrays(const nlohmann::json& j, const std::string& where) {
    // Unknown keys are refused, so a misspelt "uv" is reported instead of quietly loading a mesh
    // without texture coordinates.
    for (auto& [k, v] : j.items())
        if (k != "vertices" && k != "normals" && k != "uvs" && k != "tangents" && k != "colors" && k != "triangles" &&
            k != "name")
            throw AssetError(where + ": unknown key \"" + k +
                             "\" (expected vertices, normals, uvs, tangents, colors, triangles, name)");
    // Checked first because value() below throws the JSON library's own exception when the key
    // holds another type.
    if (j.contains("name") && !j["name"].is_string())
        throw AssetError(where + ": \"name\" must be a string, got " + json_kind_name(j["name"]));
    auto m = std::make_shared<Mesh>(j.value("name", std::string("mesh")));
    auto verts = read_rows<3, Vec3>(j, where, "vertices");
    auto normals = read_rows<3, Vec3>(j, where, "normals");
    auto uvs = read_rows<2, Vec2>(j, where, "uvs");
    if (!normals.empty() && normals.size() != verts.size())
        throw AssetError(where + ": " + std::to_string(normals.size()) + " normals for " + std::to_string(verts.size()) + " vertices");
    if (!uvs.empty() && uvs.size() != verts.size())
        throw AssetError(where + ": " + std::to_string(uvs.size()) + " uvs for " + std::to_string(verts.size()) + " vertices");
    auto tangents = read_rows<4, Vec4>(j, where, "tangents");
    auto colors = read_rows<4, Vec4>(j, where, "colors");
    for (const auto& [rows, what] : {std::pair{tangents.size(), "tangents"}, std::pair{colors.size(), "colors"}})
        if (rows && rows != verts.size())
            throw AssetError(where + ": " + std::to_string(rows) + " " + what + " for " + std::to_string(verts.size()) + " vertices");
    std::vector<std::int32_t> tris;
    if (j.contains("triangles")) {
        if (!j["triangles"].is_array()) throw AssetError(where + ": \"triangles\" must be a list of indices");
        for (const auto& t : j["triangles"]) {
            // The upper limit makes the conversion to a 32-bit index lossless. Whether the vertex
            // exists is left to set_triangles.
            if (!t.is_number_integer() || !integer_problem(t, 0, std::numeric_limits<std::int32_t>::max()).empty())
                throw AssetError(where + ": \"triangles\" must hold whole numbers from 0, got " + t.dump());
            tris.push_back(t.get<std::int32_t>());
        }
    }
    m->set_vertices(verts);
    m->set_uvs(uvs);
    m->set_tangents(tangents);
    m->set_colors(colors);
    try {
        m->set_triangles(tris);
    } catch (const std::invalid_argument& e) {
        // Adds the file or "inline mesh" to the message, which otherwise names only the mesh.
        throw AssetError(where + ": " + e.what());
    }
    // Computed normals need the triangles set above, and the tangents on the next step need the
    // normals.
    if (normals.empty()) m->recalculate_normals();
    else m->set_normals(normals);
    if (tangents.empty() && !uvs.empty()) m->recalculate_tangents();
    m->recalculate_bounds();
    return m;
}

}  // namespace

std::shared_ptr<Mesh> load_mesh(const nlohmann::json& value, AssetLibrary& assets) {
    try {
        if (value.is_string()) {
            std::string s = value.get<std::string>();
            // A string with neither a slash nor a dot is a primitive name: "box" builds a shape,
            // "meshes/x.json" is read as a file.
            if (s.find('/') == std::string::npos && s.find('.') == std::string::npos) return Mesh::primitive(s);
            nlohmann::json doc = assets.read_json(s);
            if (!doc.is_object()) throw AssetError(s + ": a mesh file must hold a JSON object");
            return mesh_from_arrays(doc, s);
        }
        if (value.is_object()) {
            if (value.contains("primitive")) {
                // Other keys beside "primitive" are refused, since they would have no effect.
                if (!value["primitive"].is_string() || value.size() != 1)
                    throw AssetError("mesh {\"primitive\": name} takes only a primitive name");
                return Mesh::primitive(value["primitive"].get<std::string>());
            }
            return mesh_from_arrays(value, "inline mesh");
        }
    } catch (const std::invalid_argument& e) {
        // Mesh::primitive reports an unknown name as std::invalid_argument; it leaves here as an
        // AssetError like the other load failures.
        throw AssetError(e.what());
    }
    throw AssetError("a mesh is a primitive name (" + std::string(Mesh::primitive_names()) +
                     "), a mesh file path or {\"vertices\": ..., \"triangles\": ...}");
}

}  // namespace dh
