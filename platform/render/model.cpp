/*
 * Turns glTF bytes into a Model of materials, meshes, nodes and animation clips, and turns scene
 * data that names a model into objects and components. parse_model() checks and loads the bytes,
 * then fills the Model in a fixed order: meshes look up materials, and animation tracks store node
 * paths that need the final node names. model_source() writes JSON that refers back to the model
 * by path and index, and the loaders set up in install_models() resolve those references. A merged
 * mesh is built on first request and kept in the Model.
 */
#include "platform/render/model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>

#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_USE_CPP14
#include <tiny_gltf.h>

namespace dh {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Being [[noreturn]], it lets the range checks below stand directly before the indexing they
// guard, and lets the reader's switches end in a call to it without returning a value.
[[noreturn]] void bad(const std::string& label, const std::string& problem) { throw AssetError(label + ": " + problem); }

// Nodes become scene objects, which nest at most this deep (docs/limits.md).
constexpr int kMaxNodeDepth = 100;

// glTF is right-handed; mirroring x turns it into this engine's frame and keeps +z the front.
Vec3 mirror(Vec3 v) { return {-v.x, v.y, v.z}; }
// Mirroring x keeps a turn about the x axis and reverses turns about y and z, so y and z change
// sign while w and x stay. This has to match the vector version, or rotated nodes would come apart
// from their mirrored vertices.
Quat mirror(Quat q) { return Quat(q.w, q.x, -q.y, -q.z); }

// glTF colour factors are linear, so they are encoded with the sRGB curve before they go into
// material colours. Input is clamped to 0..1 first; a linear 0.5 comes out as about 0.735.
Vec3 to_srgb(Vec3 linear) {
    auto f = [](float c) {
        c = std::clamp(c, 0.0f, 1.0f);
        return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
    };
    return {f(linear.x), f(linear.y), f(linear.z)};
}

/// Reads the elements of an accessor as `n` floats each (normalised integers become 0..1).
class AccessorReader {
public:
    // Both arguments are held by reference, so the model and the label must outlive the reader.
    // The callers keep it as a local beside their own parameters, which do.
    AccessorReader(const tinygltf::Model& g, const std::string& label) : g_(g), label_(label) {}

    // The component count must equal `n` exactly, because the caller steps through the flat result
    // in groups of `n`. Element i starts at out[i * n], so a VEC3 accessor with 4 elements gives
    // 12 floats.
    std::vector<float> floats(int index, int n, const std::string& what) const {
        const tinygltf::Accessor& a = accessor(index, what);
        int comps = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
        if (comps != n) bad(label_, what + ": expected " + std::to_string(n) + " components, got " + std::to_string(comps));
        // This call is made for its checks alone. It runs before the allocation, so a huge count
        // in a small file is refused instead of reserving memory for it; walk() works out the span
        // again for the actual read.
        span(a, what);
        std::vector<float> out(a.count * static_cast<std::size_t>(n));
        walk(a, what, [&](const unsigned char* p, std::size_t i) {
            for (int c = 0; c < n; ++c) out[i * n + c] = component(p, a.componentType, c, a.normalized, what);
        });
        return out;
    }

    // Widens 8, 16 and 32 bit indices to one signed type. Values above INT32_MAX are refused
    // before the cast, so the result is never negative; whether an index fits the vertex count is
    // left to read_meshes(), which knows that count.
    std::vector<std::int32_t> indices(int index, const std::string& what) const {
        const tinygltf::Accessor& a = accessor(index, what);
        if (a.type != TINYGLTF_TYPE_SCALAR) bad(label_, what + ": indices must be scalars");
        span(a, what);
        std::vector<std::int32_t> out(a.count);
        walk(a, what, [&](const unsigned char* p, std::size_t i) {
            std::uint32_t v = 0;
            switch (a.componentType) {
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: v = *p; break;
                // memcpy is used because the element may lie at an address that is not aligned for
                // its type.
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: { std::uint16_t s; std::memcpy(&s, p, 2); v = s; break; }
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: std::memcpy(&v, p, 4); break;
                default: bad(label_, what + ": indices must be unsigned integers");
            }
            if (v > static_cast<std::uint32_t>(INT32_MAX)) bad(label_, what + ": index " + std::to_string(v) + " is too large");
            out[i] = static_cast<std::int32_t>(v);
        });
        return out;
    }

    // Goes through accessor(), so a bad index or a sparse accessor fails here too. read_meshes()
    // relies on that when it indexes g.accessors right after a count check.
    std::size_t count(int index, const std::string& what) const { return accessor(index, what).count; }

private:
    const tinygltf::Accessor& accessor(int index, const std::string& what) const {
        if (index < 0 || static_cast<std::size_t>(index) >= g_.accessors.size())
            bad(label_, what + ": accessor " + std::to_string(index) + " does not exist");
        const tinygltf::Accessor& a = g_.accessors[static_cast<std::size_t>(index)];
        if (a.sparse.isSparse) bad(label_, what + ": sparse accessors are not supported");
        return a;
    }

    /// Where the accessor's elements lie; fails unless all of them are inside its buffer. Checked
    /// before anything is allocated for them, and without overflow whatever the counts say.
    struct Span {
        const unsigned char* first = nullptr;
        std::size_t stride = 0;
    };
    Span span(const tinygltf::Accessor& a, const std::string& what) const {
        // An empty accessor needs no buffer view. The null pointer returned here is never read,
        // since walk() makes no pass when the count is 0.
        if (a.count == 0) return {};
        if (a.bufferView < 0 || static_cast<std::size_t>(a.bufferView) >= g_.bufferViews.size())
            bad(label_, what + ": accessor without a valid buffer view");
        const tinygltf::BufferView& view = g_.bufferViews[static_cast<std::size_t>(a.bufferView)];
        if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= g_.buffers.size())
            bad(label_, what + ": buffer view without a valid buffer");
        const std::vector<unsigned char>& data = g_.buffers[static_cast<std::size_t>(view.buffer)].data;
        const int csize = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
        const int ncomp = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
        if (csize <= 0 || ncomp <= 0) bad(label_, what + ": unknown component or element type");
        const std::size_t elem = static_cast<std::size_t>(csize) * static_cast<std::size_t>(ncomp);
        // A stride of 0 in the buffer view means the elements are tightly packed, so the element
        // size takes its place. This also keeps the division below from dividing by zero, as
        // `elem` is at least 1 here.
        const std::size_t stride = view.byteStride ? view.byteStride : elem;
        auto past_end = [&] { bad(label_, what + ": accessor reads past the end of its buffer"); };
        // Each test subtracts only after the one before it has shown that the result cannot wrap
        // below zero. Adding offset and length instead could overflow and let a bad range through.
        if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset) past_end();
        if (a.byteOffset > view.byteLength || view.byteLength - a.byteOffset < elem) past_end();
        // The last element needs only its own bytes, not a full stride. With 12 byte elements, a
        // stride of 16 and 44 bytes available, (44 - 12) / 16 is 2, so a count of 3 passes (the
        // last element fills bytes 32 to 43) and a count of 4 fails.
        if (a.count - 1 > (view.byteLength - a.byteOffset - elem) / stride) past_end();
        return {data.data() + view.byteOffset + a.byteOffset, stride};
    }

    template <class Fn>
    void walk(const tinygltf::Accessor& a, const std::string& what, Fn fn) const {
        // The range is checked again here, so a callback gets only pointers to whole elements
        // inside the buffer.
        const Span s = span(a, what);
        for (std::size_t i = 0; i < a.count; ++i) fn(s.first + i * s.stride, i);
    }

    // `p` is the start of the element and `c` the component within it, so the byte offset is `c`
    // times the component size. Integers that are not normalised keep their numeric value.
    float component(const unsigned char* p, int type, int c, bool normalized, const std::string& what) const {
        switch (type) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: { float f; std::memcpy(&f, p + 4 * c, 4); return f; }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? p[c] / 255.0f : p[c];
            case TINYGLTF_COMPONENT_TYPE_BYTE: {
                auto v = static_cast<std::int8_t>(p[c]);
                // Signed integers have one more negative value than positive ones: -128 / 127 is
                // about -1.008, so the result is held at -1. The 16 bit case below does the same
                // for -32768.
                return normalized ? std::max(v / 127.0f, -1.0f) : v;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                std::uint16_t v; std::memcpy(&v, p + 2 * c, 2);
                return normalized ? v / 65535.0f : v;
            }
            case TINYGLTF_COMPONENT_TYPE_SHORT: {
                std::int16_t v; std::memcpy(&v, p + 2 * c, 2);
                return normalized ? std::max(v / 32767.0f, -1.0f) : v;
            }
            default: bad(label_, what + ": unsupported component type " + std::to_string(type));
        }
    }

    const tinygltf::Model& g_;
    const std::string& label_;
};

// Rewrites strips and fans as separate triangles, working on positions in the list and not on
// index values, so it can run before the indices are range checked. A strip or fan with fewer than
// three indices gives an empty list.
std::vector<std::int32_t> triangle_list(std::vector<std::int32_t> idx, int mode) {
    if (mode == TINYGLTF_MODE_TRIANGLES) return idx;
    std::vector<std::int32_t> out;
    for (std::size_t i = 2; i < idx.size(); ++i) {
        if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
            // Each further strip index makes a triangle with the two before it, and the winding
            // alternates. The first two corners of odd triangles are swapped to undo that: 0 1 2 3
            // gives (0,1,2) and (2,1,3).
            if (i % 2 == 0) out.insert(out.end(), {idx[i - 2], idx[i - 1], idx[i]});
            else out.insert(out.end(), {idx[i - 1], idx[i - 2], idx[i]});
        } else {  // fan
            // A fan shares its first corner, so 0 1 2 3 gives (0,1,2) and (0,2,3).
            out.insert(out.end(), {idx[0], idx[i - 1], idx[i]});
        }
    }
    return out;
}

// A negative index means the material has no such texture and gives null, which the callers use to
// leave the slot unset. An index that is present but wrong is an error.
std::shared_ptr<Texture> texture_of(const tinygltf::Model& g, int index, bool srgb, const std::string& label) {
    if (index < 0) return nullptr;
    if (static_cast<std::size_t>(index) >= g.textures.size()) bad(label, "texture " + std::to_string(index) + " does not exist");
    int source = g.textures[static_cast<std::size_t>(index)].source;
    if (source < 0 || static_cast<std::size_t>(source) >= g.images.size())
        bad(label, "texture " + std::to_string(index) + " has no image");
    const tinygltf::Image& im = g.images[static_cast<std::size_t>(source)];
    // The Texture is given 8 bit RGBA, so width, height, channel count, depth and byte count must
    // agree. The sizes are widened before multiplying so the product is not computed in int.
    if (im.width <= 0 || im.height <= 0 || im.component != 4 || im.bits != 8 ||
        im.image.size() != static_cast<std::size_t>(im.width) * static_cast<std::size_t>(im.height) * 4)
        bad(label, "image " + std::to_string(source) + " could not be decoded");
    // A new Texture is made on each call, even when two materials name the same image. That lets
    // each use carry its own `srgb` flag, and lets scale_normals() change one material's texels
    // without touching another's.
    auto t = std::make_shared<Texture>(im.width, im.height, im.image);
    t->srgb = srgb;
    return t;
}

/// Applies a glTF normal texture's `scale` to its texels: the tangent-space x and y of each
/// normal scaled, then made unit length again (0 flattens the map).
void scale_normals(Texture& t, float scale) {
    std::vector<std::uint8_t> px = t.pixels();
    // The inverse of the decoding below: -1 becomes 0, 0 becomes 128 after rounding, and 1 becomes
    // 255.
    auto encode = [](float c) { return static_cast<std::uint8_t>(std::lround(std::clamp(c * 0.5f + 0.5f, 0.0f, 1.0f) * 255.0f)); };
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
        Vec3 n = Vec3(px[i], px[i + 1], px[i + 2]) / 127.5f - 1.0f;
        n = Vec3(n.x * scale, n.y * scale, n.z);
        const float len = glm::length(n);
        // A normal too short to divide by, such as one with z near 0 when the scale is 0, becomes
        // the straight-up normal. The alpha byte of each texel is left as it was.
        n = len > 1e-6f ? n / len : Vec3(0, 0, 1);
        px[i] = encode(n.x);
        px[i + 1] = encode(n.y);
        px[i + 2] = encode(n.z);
    }
    t.set_pixels(t.width(), t.height(), std::move(px));
}

// Fills m.materials in file order, so a glTF material index can be used there unchanged.
void read_materials(const tinygltf::Model& g, Model& m, const std::string& label) {
    for (std::size_t i = 0; i < g.materials.size(); ++i) {
        const tinygltf::Material& gm = g.materials[i];
        const auto& pbr = gm.pbrMetallicRoughness;
        bool blend = gm.alphaMode == "BLEND";
        auto mat = std::make_shared<Material>(blend ? MaterialKind::Transparent : MaterialKind::Lit,
                                              gm.name.empty() ? "material " + std::to_string(i) : gm.name);
        const auto& f = pbr.baseColorFactor;
        Vec3 c = to_srgb(Vec3(static_cast<float>(f[0]), static_cast<float>(f[1]), static_cast<float>(f[2])));
        mat->set_color("_Color", Color{c.x, c.y, c.z, static_cast<float>(f[3])});
        const auto& e = gm.emissiveFactor;
        Vec3 em = to_srgb(Vec3(static_cast<float>(e[0]), static_cast<float>(e[1]), static_cast<float>(e[2])));
        if (em != Vec3(0)) mat->set_color("_EmissionColor", Color{em.x, em.y, em.z, 1});
        // Kept with the material for the lit shader: metallic in r, roughness in g.
        mat->set_color("_MetallicRoughness",
                       Color{static_cast<float>(pbr.metallicFactor), static_cast<float>(pbr.roughnessFactor), 0, 1});
        // Base colour and emission images hold colours and are marked sRGB; normal and
        // metallic-roughness images hold plain numbers and must not be, or sampling would bend
        // their values.
        if (auto t = texture_of(g, pbr.baseColorTexture.index, true, label)) mat->set_texture("_MainTex", t);
        if (auto t = texture_of(g, gm.normalTexture.index, false, label)) {
            if (gm.normalTexture.scale != 1) scale_normals(*t, static_cast<float>(gm.normalTexture.scale));
            mat->set_texture("_BumpMap", t);
        }
        if (auto t = texture_of(g, gm.emissiveTexture.index, true, label)) mat->set_texture("_EmissionMap", t);
        if (auto t = texture_of(g, pbr.metallicRoughnessTexture.index, false, label)) mat->set_texture("_MetallicGlossMap", t);
        if (gm.doubleSided) mat->cull = CullMode::Off;
        m.materials.push_back(mat);
    }
    // One extra material after those of the file serves primitives that name none. read_meshes()
    // finds it as the last entry, so nothing may be appended after it before the meshes are read.
    m.materials.push_back(std::make_shared<Material>(MaterialKind::Lit, "default"));
}

/// Sets the mesh's tangents to `given`, those with w 0 made from the texture coordinates.
void fill_tangents(Mesh& mesh, const std::vector<Vec4>& given) {
    // Generated tangents come first and the given ones are laid over them, because w 0 in `given`
    // marks a vertex without one. If generation yields nothing, the mesh is left without tangents.
    mesh.recalculate_tangents();
    if (mesh.tangents().empty()) return;
    std::vector<Vec4> t = mesh.tangents();
    for (std::size_t i = 0; i < t.size() && i < given.size(); ++i)
        if (given[i].w != 0) t[i] = given[i];
    mesh.set_tangents(t);
}

// Joins the drawable primitives of a glTF mesh into one vertex array with one submesh per
// primitive, and records a material index per submesh in mesh_materials. The two outer lists stay
// parallel to the file's mesh list, so a node's mesh index works for both.
void read_meshes(const tinygltf::Model& g, Model& m, const std::string& label) {
    AccessorReader read(g, label);
    const int fallback = static_cast<int>(m.materials.size()) - 1;
    for (std::size_t mi = 0; mi < g.meshes.size(); ++mi) {
        const tinygltf::Mesh& gm = g.meshes[mi];
        auto mesh = std::make_shared<Mesh>(gm.name.empty() ? "mesh " + std::to_string(mi) : gm.name);
        std::vector<Vec3> pos, nrm;
        std::vector<Vec2> uv;
        std::vector<Vec4> tan, col;
        std::vector<std::vector<std::int32_t>> subs;
        std::vector<int> mats;
        // Normals, texture coordinates and supplied tangents are used as they stand only if each
        // drawable primitive has them, since a mesh holds one array for the whole of its vertices.
        // Colours differ: a single primitive with colours is enough, and the gaps are filled with
        // white.
        bool all_n = true, all_uv = true, all_t = true, any_c = false, bumped = false;
        for (std::size_t pi = 0; pi < gm.primitives.size(); ++pi) {
            const tinygltf::Primitive& p = gm.primitives[pi];
            std::string what = "mesh \"" + mesh->name() + "\" primitive " + std::to_string(pi);
            int mode = p.mode < 0 ? TINYGLTF_MODE_TRIANGLES : p.mode;
            if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_TRIANGLE_STRIP && mode != TINYGLTF_MODE_TRIANGLE_FAN)
                continue;  // points and lines are not drawn
            auto attr = [&](const char* name) {
                auto it = p.attributes.find(name);
                return it == p.attributes.end() ? -1 : it->second;
            };
            if (attr("POSITION") < 0) bad(label, what + ": no POSITION attribute");
            // Taken before this primitive's vertices are added, it is the offset that later turns
            // the primitive's own indices into mesh indices.
            const auto base = static_cast<std::int32_t>(pos.size());
            std::vector<float> f = read.floats(attr("POSITION"), 3, what + " POSITION");
            const std::size_t n = f.size() / 3;
            for (std::size_t i = 0; i < n; ++i) pos.push_back(mirror(Vec3(f[3 * i], f[3 * i + 1], f[3 * i + 2])));
            // The loops below read `n` elements from each attribute and the arrays must stay in
            // step with `pos`, so a different count is refused before the attribute is read.
            auto same_count = [&](int a, const char* name) {
                if (read.count(a, what) != n) bad(label, what + ": " + name + " has a different count than POSITION");
            };
            if (int a = attr("NORMAL"); a >= 0) {
                same_count(a, "NORMAL");
                f = read.floats(a, 3, what + " NORMAL");
                for (std::size_t i = 0; i < n; ++i) nrm.push_back(mirror(Vec3(f[3 * i], f[3 * i + 1], f[3 * i + 2])));
            } else {
                all_n = false;
            }
            if (int a = attr("TEXCOORD_0"); a >= 0) {
                same_count(a, "TEXCOORD_0");
                f = read.floats(a, 2, what + " TEXCOORD_0");
                // glTF's v runs down the image from its top; here it runs up from the bottom.
                for (std::size_t i = 0; i < n; ++i) uv.emplace_back(f[2 * i], 1.0f - f[2 * i + 1]);
            } else {
                all_uv = false;
            }
            if (int a = attr("TANGENT"); a >= 0) {
                same_count(a, "TANGENT");
                f = read.floats(a, 4, what + " TANGENT");
                // x is mirrored like a position. The sign in w flips with it, because mirroring
                // reverses the cross product of normal and tangent from which the bitangent is
                // made.
                for (std::size_t i = 0; i < n; ++i) tan.emplace_back(-f[4 * i], f[4 * i + 1], f[4 * i + 2], -f[4 * i + 3]);
            } else {
                tan.resize(pos.size(), Vec4(0));  // w 0: generated below if a normal map needs it
                all_t = false;
            }
            if (int a = attr("COLOR_0"); a >= 0) {
                same_count(a, "COLOR_0");
                const auto& acc = g.accessors[static_cast<std::size_t>(a)];
                // Anything other than VEC3 is asked for as four components, so floats() refuses
                // types that have neither three nor four. Three-component colours get alpha 1.
                int comps = acc.type == TINYGLTF_TYPE_VEC3 ? 3 : 4;
                f = read.floats(a, comps, what + " COLOR_0");
                // Vertices of earlier primitives without colours get white first, so this
                // primitive's colours start at index `base`.
                col.resize(base, Vec4(1));
                for (std::size_t i = 0; i < n; ++i)
                    col.emplace_back(f[comps * i], f[comps * i + 1], f[comps * i + 2], comps == 4 ? f[comps * i + 3] : 1.0f);
                any_c = true;
            } else if (any_c) {
                col.resize(pos.size(), Vec4(1));
            }
            std::vector<std::int32_t> idx;
            if (p.indices >= 0) {
                idx = read.indices(p.indices, what + " indices");
            } else {
                idx.resize(n);
                // Without an index accessor the vertices are used in order, which lets the mode
                // conversion and the checks below treat both cases alike.
                for (std::size_t i = 0; i < n; ++i) idx[i] = static_cast<std::int32_t>(i);
            }
            idx = triangle_list(std::move(idx), mode);
            // Converted strips and fans come out in threes, so this can fail only for a plain
            // triangle list.
            if (idx.size() % 3) bad(label, what + ": the index count is not a multiple of 3");
            for (auto& i : idx) {
                // Indices are checked against this primitive's own `n` before `base` is added.
                // Checked afterwards, a bad index could land on another primitive's vertices: with
                // a base of 100, index 5 becomes 105.
                if (i < 0 || static_cast<std::size_t>(i) >= n)
                    bad(label, what + ": index " + std::to_string(i) + " is out of range (" + std::to_string(n) + " vertices)");
                i += base;
            }
            // glTF's fronts run anticlockwise; mirrored, they would run that way still as seen
            // here, where fronts run clockwise: two corners swap.
            for (std::size_t t = 0; t + 2 < idx.size(); t += 3) std::swap(idx[t + 1], idx[t + 2]);
            subs.push_back(std::move(idx));
            if (p.material >= static_cast<int>(g.materials.size())) bad(label, what + ": material " + std::to_string(p.material) + " does not exist");
            // A negative material index means none was named. Either way the stored number is a
            // valid index into m.materials, which the lookup on the next line and merged() depend
            // on.
            mats.push_back(p.material < 0 ? fallback : p.material);
            bumped = bumped || m.materials[static_cast<std::size_t>(mats.back())]->find_texture("_BumpMap");
        }
        // A mesh with nothing to draw (no primitives, or points and lines only) still has its one
        // empty submesh, with a material, as every mesh does.
        if (subs.empty()) mats.push_back(fallback);
        if (any_c) col.resize(pos.size(), Vec4(1));
        mesh->set_vertices(pos);
        if (all_n) mesh->set_normals(nrm);
        if (all_uv) mesh->set_uvs(uv);
        if (any_c) mesh->set_colors(col);
        for (std::size_t s = 0; s < subs.size(); ++s) mesh->set_triangles(subs[s], s);
        // When only some primitives bring normals, `nrm` is shorter than `pos` and is dropped in
        // favour of normals computed for the whole mesh. This comes after the triangles are set,
        // since the faces are what such normals are made from.
        if (!all_n) mesh->recalculate_normals();
        if (all_t) {
            mesh->set_tangents(tan);
        } else if (bumped && all_uv) {
            // A normal map needs a tangent frame: made from the texture coordinates where the
            // file gives none.
            fill_tangents(*mesh, tan);
        }
        mesh->recalculate_bounds();
        m.meshes.push_back(mesh);
        m.mesh_materials.push_back(mats);
    }
}

// A slash separates the names in a node path, so one inside a name would look like an extra level:
// "arm/left" becomes "arm_left". An unnamed node is called after its index.
std::string clean_name(std::string name, std::size_t index) {
    std::replace(name.begin(), name.end(), '/', '_');
    return name.empty() ? "node " + std::to_string(index) : name;
}

void read_nodes(const tinygltf::Model& g, Model& m, const std::string& label) {
    // Sized in full at the start, so a node can set the parent of a child that comes later in the
    // list, and the reference `n` stays valid throughout the loop.
    m.nodes.resize(g.nodes.size());
    for (std::size_t i = 0; i < g.nodes.size(); ++i) {
        const tinygltf::Node& gn = g.nodes[i];
        Model::Node& n = m.nodes[i];
        n.name = clean_name(gn.name, i);
        // A name that merely starts with "collider", in lower case, is enough: "collider_wall"
        // counts and "wall_collider" does not. The later renaming only adds to the end of a name,
        // so it cannot change this.
        n.collider_box = n.name.rfind("collider", 0) == 0;
        if (gn.mesh >= static_cast<int>(g.meshes.size())) bad(label, "node \"" + n.name + "\": mesh " + std::to_string(gn.mesh) + " does not exist");
        n.mesh = gn.mesh;
        if (gn.matrix.size() == 16) {
            // glTF stores matrices by columns, as glm does, so the 16 numbers need no transposing.
            // Of the decomposed parts only position, rotation and scale are kept.
            Mat4 mat = glm::make_mat4(std::vector<float>(gn.matrix.begin(), gn.matrix.end()).data());
            Vec3 skew;
            Vec4 persp;
            Quat r;
            glm::decompose(mat, n.scale, r, n.position, skew, persp);
            n.rotation = r;
        } else {
            if (gn.translation.size() == 3)
                n.position = Vec3(static_cast<float>(gn.translation[0]), static_cast<float>(gn.translation[1]), static_cast<float>(gn.translation[2]));
            // glTF writes a quaternion as x, y, z, w while this constructor takes w first, hence
            // index 3 at the front.
            if (gn.rotation.size() == 4)
                n.rotation = Quat(static_cast<float>(gn.rotation[3]), static_cast<float>(gn.rotation[0]),
                                  static_cast<float>(gn.rotation[1]), static_cast<float>(gn.rotation[2]));
            if (gn.scale.size() == 3)
                n.scale = Vec3(static_cast<float>(gn.scale[0]), static_cast<float>(gn.scale[1]), static_cast<float>(gn.scale[2]));
        }
        // Done after both branches so that matrix nodes and separate parts are converted alike.
        // Scale needs no change, because mirroring an axis leaves a scale along the axes the same.
        n.position = mirror(n.position);
        n.rotation = mirror(n.rotation);
        for (int c : gn.children) {
            if (c < 0 || static_cast<std::size_t>(c) >= g.nodes.size()) bad(label, "node \"" + n.name + "\": child " + std::to_string(c) + " does not exist");
            // A child that already has a parent is refused, which also catches the same child
            // listed twice by one node. The second test catches a node listing itself.
            if (m.nodes[static_cast<std::size_t>(c)].parent >= 0 || c == static_cast<int>(i))
                bad(label, "node " + std::to_string(c) + " has more than one parent");
            m.nodes[static_cast<std::size_t>(c)].parent = static_cast<int>(i);
            n.children.push_back(c);
        }
    }
    // A cycle leaves nodes that never reach a top node; a chain deeper than scene objects may
    // nest is refused too, which bounds this walk.
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        std::size_t steps = 0;
        for (int at = static_cast<int>(i); at >= 0; at = m.nodes[static_cast<std::size_t>(at)].parent) {
            if (++steps > m.nodes.size()) bad(label, "the node tree has a cycle");
            if (steps > static_cast<std::size_t>(kMaxNodeDepth))
                bad(label, "nodes nested more than " + std::to_string(kMaxNodeDepth) + " deep");
        }
    }
    // With no default scene the first one is used. If the chosen scene does not exist, as in a
    // file without scenes, the nodes without a parent become the roots.
    int scene = g.defaultScene >= 0 ? g.defaultScene : 0;
    if (static_cast<std::size_t>(scene) < g.scenes.size()) {
        for (int r : g.scenes[static_cast<std::size_t>(scene)].nodes) {
            if (r < 0 || static_cast<std::size_t>(r) >= m.nodes.size() || m.nodes[static_cast<std::size_t>(r)].parent >= 0)
                bad(label, "scene node " + std::to_string(r) + " is not a top node");
            m.roots.push_back(r);
        }
    } else {
        for (std::size_t i = 0; i < m.nodes.size(); ++i)
            if (m.nodes[i].parent < 0) m.roots.push_back(static_cast<int>(i));
    }
    // Sibling names must differ so that paths name one node.
    auto unique = [&](const std::vector<int>& siblings) {
        std::set<std::string> seen;
        for (int s : siblings) {
            std::string& name = m.nodes[static_cast<std::size_t>(s)].name;
            std::string base = name;
            // Later duplicates get a number from 2 upward until the name is free: three siblings
            // called "arm" become "arm", "arm 2" and "arm 3". Numbers already taken by an earlier
            // sibling are passed over.
            for (int k = 2; !seen.insert(name).second; ++k) name = base + " " + std::to_string(k);
        }
    };
    unique(m.roots);
    for (const auto& n : m.nodes) unique(n.children);
}

// Turns each animation into a looping clip with one track per supported channel. Tracks name their
// node by path and not by index, so read_nodes() must have finished renaming siblings.
void read_animations(const tinygltf::Model& g, Model& m, const std::string& label) {
    AccessorReader read(g, label);
    for (std::size_t ai = 0; ai < g.animations.size(); ++ai) {
        const tinygltf::Animation& ga = g.animations[ai];
        auto clip = std::make_shared<AnimationClip>();
        clip->name = ga.name.empty() ? "animation " + std::to_string(ai) : ga.name;
        clip->loop = true;
        clip->set_path(label + "#" + clip->name);
        for (std::size_t ci = 0; ci < ga.channels.size(); ++ci) {
            const tinygltf::AnimationChannel& ch = ga.channels[ci];
            std::string what = "animation \"" + clip->name + "\" channel " + std::to_string(ci);
            AnimationClip::Track track;
            if (ch.target_path == "translation") track.property = AnimationClip::Property::Position;
            else if (ch.target_path == "rotation") track.property = AnimationClip::Property::Rotation;
            else if (ch.target_path == "scale") track.property = AnimationClip::Property::Scale;
            else continue;  // morph weights are not animated
            if (ch.target_node < 0 || static_cast<std::size_t>(ch.target_node) >= m.nodes.size())
                bad(label, what + ": node " + std::to_string(ch.target_node) + " does not exist");
            if (ch.sampler < 0 || static_cast<std::size_t>(ch.sampler) >= ga.samplers.size())
                bad(label, what + ": sampler " + std::to_string(ch.sampler) + " does not exist");
            const tinygltf::AnimationSampler& s = ga.samplers[static_cast<std::size_t>(ch.sampler)];
            track.target = m.node_path(ch.target_node);
            // Key times are single floats. The values have four components for a rotation and
            // three for a position or scale, and floats() enforces this.
            std::vector<float> times = read.floats(s.input, 1, what + " times");
            const bool rot = track.property == AnimationClip::Property::Rotation;
            const int n = rot ? 4 : 3;
            std::vector<float> values = read.floats(s.output, n, what + " values");
            const bool cubic = s.interpolation == "CUBICSPLINE";
            // A cubic spline stores three values per key: in-tangent, value and out-tangent. Five
            // translation keys therefore need 5 * 3 * 3 = 45 floats, against 15 for the other
            // modes.
            if (values.size() != times.size() * static_cast<std::size_t>(n) * (cubic ? 3 : 1))
                bad(label, what + ": " + std::to_string(times.size()) + " key times for " +
                               std::to_string(values.size() / static_cast<std::size_t>(n)) + " values");
            for (std::size_t k = 0; k < times.size(); ++k) {
                // Equal neighbouring times are allowed, only a step back is refused. The clip
                // length below depends on this order, as it takes the last key's time for the
                // latest.
                if (k && times[k] < times[k - 1]) bad(label, what + ": key times must not decrease");
                // For a cubic spline the middle value of the three is taken and the tangents are
                // left out. Key 2 of a cubic translation starts at float (3 * 2 + 1) * 3 = 21.
                const float* v = &values[(cubic ? 3 * k + 1 : k) * static_cast<std::size_t>(n)];
                AnimationClip::Key key{times[k], Vec3(0), Quat(1, 0, 0, 0)};
                if (rot) {
                    // Brought to unit length because stored quaternions may be slightly off, for
                    // instance after being packed into integers. The key holds the turn both as a
                    // quaternion and as Euler angles.
                    key.rotation = glm::normalize(mirror(Quat(v[3], v[0], v[1], v[2])));
                    key.value = to_euler(key.rotation);
                } else {
                    key.value = Vec3(v[0], v[1], v[2]);
                    // Positions are mirrored as in read_nodes(), while scales pass unchanged. A
                    // track that skipped this would move its node to the wrong side.
                    if (track.property == AnimationClip::Property::Position) key.value = mirror(key.value);
                }
                track.keys.push_back(key);
            }
            if (track.keys.empty()) continue;
            clip->length = std::max(clip->length, track.keys.back().time);
            clip->tracks.push_back(std::move(track));
        }
        m.animations.push_back(clip);
    }
}

/// Files a .gltf names (buffers) are read through the asset library, under the model's folder.
struct FileAccess {
    const AssetLibrary* assets;
    fs::path folder;  // of the model, as an asset path
};

}  // namespace

// Climbs from the node to its root and puts each name in front, giving a path such as
// "root/arm/hand" that includes the root's name.
std::string Model::node_path(int node) const {
    std::string path;
    for (int at = node; at >= 0; at = nodes[static_cast<std::size_t>(at)].parent)
        path = nodes[static_cast<std::size_t>(at)].name + (path.empty() ? "" : "/" + path);
    return path;
}

// Climbs towards the root and multiplies each ancestor on the left, so a point passes through the
// node's own scale, rotation and translation first and the root's last. The result takes the
// node's mesh into model space.
Mat4 Model::model_matrix(int node) const {
    Mat4 m(1);
    for (int at = node; at >= 0; at = nodes[static_cast<std::size_t>(at)].parent) {
        const Node& n = nodes[static_cast<std::size_t>(at)];
        m = glm::translate(Mat4(1), n.position) * glm::mat4_cast(n.rotation) * glm::scale(Mat4(1), n.scale) * m;
    }
    return m;
}

// Bakes the node meshes into one mesh in model space, with one submesh per material in use. The
// mesh is built once and shared by later calls, so changes made to the nodes or meshes after the
// first call do not show in it.
std::shared_ptr<Mesh> Model::merged() const {
    if (merged_) return merged_;
    auto out = std::make_shared<Mesh>(path() + " (merged)");
    std::vector<Vec3> pos, nrm;
    std::vector<Vec2> uv;
    std::vector<Vec4> col, tan;
    bool any_tangents = false;
    // One bucket per material, the default one included. Triangles from different nodes that share
    // a material end up in the same submesh.
    std::vector<std::vector<std::int32_t>> by_material(materials.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Node& n = nodes[i];
        // Nodes marked as colliders are not drawn, so their meshes stay out of the merged mesh and
        // out of bounds().
        if (n.mesh < 0 || n.collider_box) continue;
        const Mesh& mesh = *meshes[static_cast<std::size_t>(n.mesh)];
        Mat4 m = model_matrix(static_cast<int>(i));
        // Normals need the inverse transpose to stay at right angles to the surface under uneven
        // scale. With x scaled by 2, a slope's normal (1,1,0) has to become (0.5,1,0) before it is
        // normalised, not (2,1,0).
        glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(m)));
        const float side = glm::determinant(glm::mat3(m)) < 0 ? -1.0f : 1.0f;
        const auto base = static_cast<std::int32_t>(pos.size());
        any_tangents = any_tangents || !mesh.tangents().empty();
        for (std::size_t v = 0; v < mesh.vertices().size(); ++v) {
            pos.push_back(Vec3(m * Vec4(mesh.vertices()[v], 1)));
            nrm.push_back(glm::normalize(nm * mesh.normals()[v]));
            // Meshes may lack texture coordinates or colours, but the merged arrays need an entry
            // for each vertex, so zero and white stand in.
            uv.push_back(mesh.uvs().empty() ? Vec2(0) : mesh.uvs()[v]);
            col.push_back(mesh.colors().empty() ? Vec4(1) : mesh.colors()[v]);
            // Along the surface: the transform itself; a mirroring one turns the bitangent's side.
            const Vec4 t = mesh.tangents().empty() ? Vec4(0) : mesh.tangents()[v];
            // A w of 0 still means "no tangent" and is passed on untouched, so fill_tangents() can
            // generate one there. Normalising such a zero vector would divide by zero.
            tan.push_back(t.w == 0 ? t : Vec4(glm::normalize(glm::mat3(m) * Vec3(t)), t.w * side));
        }
        // A mirroring transform turns faces inside out; swap two corners to keep their fronts.
        const bool flip = glm::determinant(glm::mat3(m)) < 0;
        for (std::size_t s = 0; s < mesh.submesh_count(); ++s) {
            // mesh_materials holds an entry for each submesh, including the single empty one of a
            // mesh with nothing to draw, so this lookup stays in range.
            auto& dst = by_material[static_cast<std::size_t>(mesh_materials[static_cast<std::size_t>(n.mesh)][s])];
            const auto& tris = mesh.triangles(s);
            for (std::size_t t = 0; t + 2 < tris.size(); t += 3) {
                dst.push_back(base + tris[t]);
                dst.push_back(base + tris[flip ? t + 2 : t + 1]);
                dst.push_back(base + tris[flip ? t + 1 : t + 2]);
            }
        }
    }
    out->set_vertices(pos);
    out->set_normals(nrm);
    out->set_uvs(uv);
    out->set_colors(col);
    std::size_t sub = 0;
    for (std::size_t k = 0; k < by_material.size(); ++k) {
        // Unused materials get no submesh, so submesh numbers and material numbers part ways here.
        // If only materials 0 and 2 are used, submeshes 0 and 1 are made and merged_materials_
        // becomes {0, 2}.
        if (by_material[k].empty()) continue;
        out->set_triangles(by_material[k], sub++);
        merged_materials_.push_back(static_cast<int>(k));
    }
    if (any_tangents) fill_tangents(*out, tan);
    out->recalculate_bounds();
    merged_ = out;
    return merged_;
}

const std::vector<int>& Model::merged_materials() const {
    // Called for its side effect: building the merged mesh is what fills the list returned below,
    // which has one entry per submesh.
    merged();
    return merged_materials_;
}

Bounds Model::bounds() const { return merged()->bounds(); }

// `label` serves as the model's path, as the prefix of error messages, and as the source of the
// folder for external files. With a null `assets` only self-contained data can be loaded, as
// ReadWholeFile refuses any other file.
std::shared_ptr<Model> parse_model(const std::vector<unsigned char>& bytes, const std::string& label,
                                   const AssetLibrary* assets) {
    tinygltf::TinyGLTF loader;
    // Lives on this stack frame while the callbacks hold its address, so the loader must not be
    // used after this function returns.
    FileAccess access{assets, fs::path(label).parent_path()};
    tinygltf::FsCallbacks fs_callbacks{};
    fs_callbacks.user_data = &access;
    fs_callbacks.ExpandFilePath = [](const std::string& path, void*) { return path; };  // no shell expansion
    fs_callbacks.FileExists = [](const std::string& path, void* user) {
        auto* a = static_cast<FileAccess*>(user);
        // The loader expects a yes or no, so a path the asset library refuses is reported as a
        // file that does not exist.
        try {
            return a->assets && fs::exists(a->assets->resolve((a->folder / path).string()));
        } catch (const AssetError&) {
            return false;
        }
    };
    fs_callbacks.ReadWholeFile = [](std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
        auto* a = static_cast<FileAccess*>(user);
        // An AssetError is turned into text in `err` and a false result, so it reaches the caller
        // through the loader's normal failure path, with the file's label in front.
        try {
            if (!a->assets) throw AssetError(path + ": external files need the asset library");
            *out = a->assets->read_bytes((a->folder / path).string());
            return true;
        } catch (const AssetError& e) {
            if (err) *err += e.what();
            return false;
        }
    };
    fs_callbacks.WriteWholeFile = [](std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
        if (err) *err += "writing is not allowed";
        return false;
    };
    loader.SetFsCallbacks(fs_callbacks);
    // Embedded and referenced images: the header's size is checked before decoding, as for
    // textures, so that a small file cannot describe a huge image.
    loader.SetImageLoader(
        [](tinygltf::Image* image, const int index, std::string* err, std::string* warn, int req_w, int req_h,
           const unsigned char* bytes, int size, void* user) {
            int w = 0, h = 0, n = 0;
            // Only the header is read here. If it cannot be read, the decoder below gets the data
            // anyway and gives its own verdict.
            if (stbi_info_from_memory(bytes, size, &w, &h, &n) && (w > Texture::kMaxSide || h > Texture::kMaxSide)) {
                if (err)
                    *err += "image " + std::to_string(index) + " is " + std::to_string(w) + "x" + std::to_string(h) +
                            ", more than " + std::to_string(Texture::kMaxSide) + " on a side";
                return false;
            }
            return tinygltf::LoadImageData(image, index, err, warn, req_w, req_h, bytes, size, user);
        },
        nullptr);

    tinygltf::Model g;
    std::string err, warn;
    bool ok = false;
    const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    // The loader reads the JSON part recursively: the game's reader checks it first (nesting,
    // numbers no value can hold, size), so a deep or absurd document is refused at its place.
    std::string_view json_text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (binary) {
        // A binary file's first chunk is its JSON: 12 bytes of header, then length and type.
        std::uint32_t length = 0, type = 0;
        // In a file under 20 bytes both values stay 0. The type test then fails first, so the
        // subtraction `bytes.size() - 20` is not reached and cannot wrap around.
        if (bytes.size() >= 20) {
            std::memcpy(&length, bytes.data() + 12, 4);
            std::memcpy(&type, bytes.data() + 16, 4);
        }
        // The JSON begins at byte 20 and must end within the data: in a 100 byte file its length
        // may be at most 80. Otherwise the text is left empty and the check below is skipped.
        json_text = type == 0x4E4F534Au && length <= bytes.size() - 20 ? json_text.substr(20, length) : std::string_view{};
    }
    if (!json_text.empty()) {
        try {
            // Only the check matters and the parsed value is dropped; the loader parses the text
            // again. A DataError is passed on as an AssetError, the type used for the other
            // failures here.
            parse_json(json_text, label);
        } catch (const DataError& e) {
            throw AssetError(e.what());
        }
    }
    try {
        if (binary) {
            // The base folder is empty so that file names reach the callbacks as the model wrote
            // them; FileAccess then adds the model's folder once.
            ok = loader.LoadBinaryFromMemory(&g, &err, &warn, bytes.data(), static_cast<unsigned int>(bytes.size()), "");
        } else {
            ok = loader.LoadASCIIFromString(&g, &err, &warn, reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<unsigned int>(bytes.size()), "");
        }
    } catch (const std::exception& e) {
        bad(label, std::string("not a glTF 2.0 file: ") + e.what());
    }
    // Trailing newlines and spaces are trimmed from the loader's message so that it fits on one
    // line after the label. An empty message becomes "unreadable".
    if (!ok) {
        while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
        bad(label, "not a glTF 2.0 file: " + (err.empty() ? std::string("unreadable") : err));
    }
    auto m = std::make_shared<Model>();
    m->set_path(label);
    read_materials(g, *m, label);
    read_meshes(g, *m, label);
    read_nodes(g, *m, label);
    read_animations(g, *m, label);
    return m;
}

std::shared_ptr<Model> load_model(const json& value, AssetLibrary& assets) {
    if (!value.is_string()) throw AssetError("a model is named by its file path (.glb or .gltf), got " + value.dump());
    std::string path = value.get<std::string>();
    return parse_model(assets.read_bytes(path), path, &assets);
}

namespace {

json vec(Vec3 v) { return json::array({v.x, v.y, v.z}); }

// Puts the triangles of all submeshes into one list, since a collider has no use for materials.
// Corners two and three are swapped: (0,1,2) becomes (0,2,1).
json mesh_collider(const Mesh& mesh, const Mat4* transform) {
    json vertices = json::array(), triangles = json::array();
    for (Vec3 v : mesh.vertices()) vertices.push_back(vec(transform ? Vec3(*transform * Vec4(v, 1)) : v));
    // Colliders take counter-clockwise fronts; meshes here are clockwise.
    for (std::size_t s = 0; s < mesh.submesh_count(); ++s) {
        const auto& t = mesh.triangles(s);
        for (std::size_t i = 0; i + 2 < t.size(); i += 3) triangles.insert(triangles.end(), {t[i], t[i + 2], t[i + 1]});
    }
    return {{"type", "MeshCollider"}, {"vertices", vertices}, {"triangles", triangles}};
}

/// The mean of a mesh's normals, transformed as its vertices are; zero when it has none.
Vec3 mean_normal(const Mesh& mesh, const Mat4* transform) {
    Vec3 sum(0);
    for (Vec3 n : mesh.normals()) sum += n;
    if (transform) sum = glm::transpose(glm::inverse(glm::mat3(*transform))) * sum;
    return glm::length(sum) > 1e-6f ? glm::normalize(sum) : Vec3(0);
}

/// A box fitted to `b`. A flat mesh (a floor plane, a wall quad) fits no box, so its flat sides
/// get kFlatColliderThickness behind the face, the side its normals leave: a floor stays where it
/// is drawn and its box lies under it. When the normals do not say which side, both share it.
constexpr float kFlatColliderThickness = 0.1f;
// Takes the bounds by value and widens only axes thinner than 1e-4. A floor at y 0 with normal
// (0,1,0) gets y from -0.1 to 0; without a clear normal it gets -0.05 to 0.05.
json box_collider(Bounds b, Vec3 normal) {
    for (int axis = 0; axis < 3; ++axis) {
        if (b.max[axis] - b.min[axis] >= 1e-4f) continue;
        if (normal[axis] > 0.5f) b.min[axis] = b.max[axis] - kFlatColliderThickness;
        else if (normal[axis] < -0.5f) b.max[axis] = b.min[axis] + kFlatColliderThickness;
        else b.min[axis] -= kFlatColliderThickness / 2, b.max[axis] += kFlatColliderThickness / 2;
    }
    // extents() is half the size, so it is doubled for the collider's full size.
    return {{"type", "BoxCollider"}, {"center", vec(b.center())}, {"size", vec(b.extents() * 2.0f)}};
}

// Writes references instead of materials, in submesh order. The Material loader in
// install_models() turns each path and index back into the model's own material.
json materials_of(const std::string& path, const std::vector<int>& indices) {
    json out = json::array();
    for (int k : indices) out.push_back({{"model", path}, {"material", k}});
    return out;
}

// Describes a node and its children as scene JSON, with positions relative to the parent as in the
// file. The recursion is bounded by the depth check in read_nodes().
json node_object(const Model& m, const std::string& path, int index, bool collide) {
    const Model::Node& n = m.nodes[static_cast<std::size_t>(index)];
    json o = {{"name", n.name}, {"position", vec(n.position)}, {"rotation", vec(to_euler(n.rotation))}, {"scale", vec(n.scale)}};
    json comps = json::array();
    if (n.mesh >= 0) {
        const Mesh& mesh = *m.meshes[static_cast<std::size_t>(n.mesh)];
        // A collider node gets a box in its own space and no mesh filter or renderer, so it blocks
        // without being drawn. Its children are still written out below.
        if (n.collider_box) {
            comps.push_back(box_collider(mesh.bounds(), mean_normal(mesh, nullptr)));
        } else {
            comps.push_back({{"type", "MeshFilter"}, {"mesh", {{"model", path}, {"mesh", n.mesh}}}});
            comps.push_back({{"type", "MeshRenderer"}, {"materials", materials_of(path, m.mesh_materials[static_cast<std::size_t>(n.mesh)])}});
            if (collide) comps.push_back(mesh_collider(mesh, nullptr));
        }
    }
    if (!comps.empty()) o["components"] = comps;
    json children = json::array();
    for (int c : n.children) children.push_back(node_object(m, path, c, collide));
    if (!children.empty()) o["children"] = children;
    return o;
}

const Model& model_of(const json& value, AssetLibrary& assets) {
    const json& p = value["model"];
    if (!p.is_string()) throw AssetError("\"model\" must be a model file path, got " + p.dump());
    return *assets.load<Model>(p);
}

// Accepts whole numbers from 0 to size - 1. A missing key becomes null and fails the same test,
// and the sign is checked before the unsigned comparison so that -1 is not taken for a huge
// number. 1.0 is refused too, as it is not an integer in JSON terms here.
std::size_t index_in(const json& value, const char* key, std::size_t size, const std::string& what) {
    const json i = value.contains(key) ? value[key] : json();
    if (!i.is_number_integer() || i.get<std::int64_t>() < 0 || i.get<std::uint64_t>() >= size)
        throw AssetError(value["model"].get<std::string>() + ": no " + what + " " + i.dump() + " (the model has " +
                         std::to_string(size) + ")");
    return i.get<std::size_t>();
}

}  // namespace

std::shared_ptr<ObjectSource> model_source(const json& value, AssetLibrary& assets) {
    // A bare path is a short form for an object with only "path", so the checks below deal with
    // one shape.
    json options = value.is_string() ? json{{"path", value}} : value;
    if (!options.is_object() || !options.contains("path") || !options["path"].is_string())
        throw AssetError("a model instance is a model file path or {\"path\": ..., \"merge\": bool, \"collider\": \"mesh\"}, got " + value.dump());
    // Unknown keys are errors, so a misspelt option is reported instead of silently doing nothing.
    for (auto& [k, v] : options.items())
        if (k != "path" && k != "merge" && k != "collider")
            throw AssetError("unknown key \"" + k + "\" in a model instance (expected one of: path, merge, collider)");
    const std::string path = options["path"].get<std::string>();
    if (options.contains("merge") && !options["merge"].is_boolean())
        throw AssetError(path + ": \"merge\" must be true or false, got " + options["merge"].dump());
    if (options.contains("collider") && !options["collider"].is_string())
        throw AssetError(path + ": \"collider\" must be \"mesh\" or \"none\", got " + options["collider"].dump());
    const bool merge = options.value("merge", false);
    const std::string collider = options.value("collider", std::string("none"));
    if (collider != "none" && collider != "mesh") throw AssetError("model collider must be \"mesh\" or \"none\", got \"" + collider + "\"");
    const Model& m = *assets.load<Model>(path);

    auto source = std::make_shared<ObjectSource>();
    source->set_path(path);
    json objects = json::array(), components = json::array();
    // Merging gives up the node tree: the drawn parts become components beside the objects list,
    // and only collider nodes become objects. No Animator is written here, since the nodes its
    // tracks name do not exist in this form.
    if (merge) {
        components.push_back({{"type", "MeshFilter"}, {"mesh", {{"model", path}, {"merged", true}}}});
        components.push_back({{"type", "MeshRenderer"}, {"materials", materials_of(path, m.merged_materials())}});
        if (collider == "mesh") components.push_back(mesh_collider(*m.merged(), nullptr));
        for (std::size_t i = 0; i < m.nodes.size(); ++i) {
            const Model::Node& n = m.nodes[i];
            if (!n.collider_box || n.mesh < 0) continue;
            Mat4 t = m.model_matrix(static_cast<int>(i));
            const Mesh& mesh = *m.meshes[static_cast<std::size_t>(n.mesh)];
            const Bounds& b = mesh.bounds();
            // Starts inside out, so the first corner replaces both ends.
            Bounds world{Vec3(1e30f), Vec3(-1e30f)};
            for (int c = 0; c < 8; ++c) {
                // Each bit of `c` picks an end on one axis: 5 is binary 101, so it takes max x,
                // min y and max z. Eight corners are needed because a rotated box may have its new
                // extremes at any of them.
                Vec3 corner((c & 1) ? b.max.x : b.min.x, (c & 2) ? b.max.y : b.min.y, (c & 4) ? b.max.z : b.min.z);
                Vec3 w(t * Vec4(corner, 1));
                world.min = glm::min(world.min, w);
                world.max = glm::max(world.max, w);
            }
            // The object has no position of its own, since the box is already in model space. The
            // normal is transformed by the same matrix, so a flat box thickens on the proper side.
            objects.push_back({{"name", n.name}, {"components", json::array({box_collider(world, mean_normal(mesh, &t))})}});
        }
    } else {
        for (int r : m.roots) objects.push_back(node_object(m, path, r, collider == "mesh"));
        if (!m.animations.empty()) {
            json states = json::array();
            for (const auto& clip : m.animations) {
                // Each state can lead to any other clip's state by that clip's name. With clips
                // "idle" and "run", the state "idle" gets {"run": "run"}; a lone clip gets an
                // empty table.
                json on = json::object();
                for (const auto& other : m.animations)
                    if (other != clip) on[other->name] = other->name;
                states.push_back({{"name", clip->name}, {"clip", {{"model", path}, {"animation", clip->name}}}, {"on", on}});
            }
            components.push_back({{"type", "Animator"}, {"states", states}});
        }
    }
    source->doc = {{"objects", objects}};
    if (!components.empty()) source->doc["components"] = components;
    return source;
}

// Connects models to the asset library. The loaders for meshes, materials and clips handle values
// that carry a "model" key and hand the rest to the ordinary load functions.
void install_models(AssetLibrary& assets) {
    assets.register_loader<Model>(&load_model);
    assets.register_object_source("model", &model_source);
    assets.register_loader<Mesh>([](const json& value, AssetLibrary& lib) -> std::shared_ptr<Mesh> {
        if (!value.is_object() || !value.contains("model")) return load_mesh(value, lib);
        const Model& m = model_of(value, lib);
        if (value.contains("merged")) return m.merged();
        if (!value.contains("mesh")) throw AssetError("a model mesh is {\"model\": PATH, \"mesh\": n} or {\"model\": PATH, \"merged\": true}");
        return m.meshes[index_in(value, "mesh", m.meshes.size(), "mesh")];
    });
    assets.register_loader<Material>([](const json& value, AssetLibrary& lib) -> std::shared_ptr<Material> {
        if (!value.is_object() || !value.contains("model")) return load_material(value, lib);
        const Model& m = model_of(value, lib);
        // The valid range includes the default material that read_materials() adds, so a reference
        // written for a primitive without a material resolves as well.
        return m.materials[index_in(value, "material", m.materials.size(), "material")];
    });
    assets.register_loader<AnimationClip>([](const json& value, AssetLibrary& lib) -> std::shared_ptr<AnimationClip> {
        if (!value.is_object() || !value.contains("model")) return load_animation_clip(value, lib);
        const Model& m = model_of(value, lib);
        const json name = value.contains("animation") ? value["animation"] : json();
        std::string names;
        for (const auto& c : m.animations) {
            // The first clip with the name wins. Names passed over on the way are collected, so a
            // failed search can list what the model offers.
            if (name.is_string() && c->name == name.get<std::string>()) return c;
            names += (names.empty() ? "" : ", ") + c->name;
        }
        throw AssetError(value["model"].get<std::string>() + ": no animation " + name.dump() + " (animations: " +
                         (names.empty() ? "none" : names) + ")");
    });
}

}  // namespace dh
