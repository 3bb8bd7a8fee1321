#include "platform/render/frame_plan.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene/object.h"

namespace dh {

namespace {

float luminance(Vec3 c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

/// Opacity a transparent material draws with before its texture: "_Color" x "_TintColor".
float opacity(const Material& m) { return m.get_color("_Color").a * m.get_color("_TintColor").a; }

bool has_texture(const Material& m, std::string_view name = "_MainTex") {
    const TextureSlot* slot = m.find_texture(name);
    return slot && slot->texture && slot->texture->width() > 0;
}

/// The features of the variant a material draws with on a mesh, before its lights.
ShaderVariant features(const Material& m, std::uint8_t fog_mode, const Mesh& mesh) {
    ShaderVariant v;
    v.textured = has_texture(m);
    v.vertex_color = !mesh.colors().empty();
    v.fog = m.fog ? fog_mode : 0;
    if (m.kind() == MaterialKind::Lit) {
        v.lit = true;
        const Color e = m.get_color("_EmissionColor");
        v.emission = m.has_color("_EmissionColor") && (e.r != 0 || e.g != 0 || e.b != 0);
        v.emission_map = v.emission && has_texture(m, "_EmissionMap");
        // Without tangents there is no frame to bend the normal in.
        v.normal_map = has_texture(m, "_BumpMap") && !mesh.tangents().empty();
        // Fully rough (and unset) draws matte, without the highlight's cost.
        const bool glossy = has_texture(m, "_MetallicGlossMap");
        v.specular = m.has_color("_MetallicRoughness") && (m.get_color("_MetallicRoughness").g < 1 || glossy);
        v.gloss_map = v.specular && glossy;
    }
    return v;
}

std::uint8_t fog_mode_of(const RenderSettings& s) {
    return s.fog ? (s.fog_mode == FogMode::Linear ? 1 : 2) : 0;
}

/// Twice the signed area of a screen triangle; positive when its corners run anticlockwise.
float signed_area(Vec2 a, Vec2 b, Vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

bool inside(Vec2 p, Vec2 a, Vec2 b, Vec2 c, float sign) {
    return signed_area(a, b, p) * sign >= 0 && signed_area(b, c, p) * sign >= 0 && signed_area(c, a, p) * sign >= 0;
}

}  // namespace

std::uint32_t ShaderVariant::key() const {
    return (lit ? 1u : 0u) | (textured ? 2u : 0u) | (emission ? 4u : 0u) | static_cast<std::uint32_t>(fog & 3u) << 3 |
           static_cast<std::uint32_t>(directional & 7u) << 5 | static_cast<std::uint32_t>(point & 7u) << 8 |
           static_cast<std::uint32_t>(spot & 7u) << 11 | (shadowed_spot ? 1u : 0u) << 14 |
           (normal_map ? 1u : 0u) << 15 | (emission_map ? 1u : 0u) << 16 | (specular ? 1u : 0u) << 17 |
           (gloss_map ? 1u : 0u) << 18 | (vertex_color ? 1u : 0u) << 19;
}

std::string ShaderVariant::defines() const {
    std::string d = "#define FOG " + std::to_string(fog) + "\n";
    if (textured) d += "#define TEXTURED 1\n";
    if (vertex_color) d += "#define VERTEX_COLOR 1\n";
    if (lit) {
        d += "#define LIT 1\n#define N_DIR " + std::to_string(directional) + "\n#define N_POINT " +
             std::to_string(point) + "\n#define N_SPOT " + std::to_string(spot) + "\n#define SHADOW_SPOT " +
             (shadowed_spot ? "1" : "0") + "\n";
        if (emission) d += "#define EMISSION 1\n";
        if (emission_map) d += "#define EMISSION_MAP 1\n";
        if (normal_map) d += "#define NORMAL_MAP 1\n";
        if (specular) d += "#define SPECULAR 1\n";
        if (gloss_map) d += "#define GLOSS_MAP 1\n";
    }
    return d;
}

void FramePlanner::gather(const std::vector<MeshRenderer*>& renderers, const std::vector<Light*>& lights,
                          const std::vector<VisibilityCell*>& cells, const std::vector<VisibilityPortal*>& portals) {
    cell_boxes_.clear();
    for (const VisibilityCell* c : cells)
        cell_boxes_.push_back(world_box(c->object().placement().world_matrix(), c->center, c->size));
    portal_boxes_.clear();
    for (const VisibilityPortal* p : portals)
        portal_boxes_.push_back(world_box(p->object().placement().world_matrix(), p->center, p->size));
    graph_.build(cell_boxes_, portal_boxes_);

    candidates_.clear();
    for (const MeshRenderer* mr : renderers) {
        if (mr->materials.empty()) continue;
        const MeshFilter* mf = mr->object().get<MeshFilter>().get();
        if (!mf || !mf->mesh) continue;
        const Mesh& mesh = *mf->mesh;
        // Meshes the upload refuses are planned all the same: it says why, once per version, and
        // their draws are skipped.
        if (mesh.vertices().empty()) continue;
        const Mat4& model = mr->object().placement().world_matrix();
        const Bounds& b = mesh.bounds();
        Vec3 center = Vec3(model * Vec4(b.center(), 1));
        float scale = std::max({glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), glm::length(Vec3(model[2]))});
        // What draws without a depth test shows through walls: it belongs everywhere.
        const bool over_all = std::any_of(mr->materials.begin(), mr->materials.end(),
                                          [](const auto& m) { return m && !m->depth_test; });
        const CellGraph::Mask in = graph_.empty() || over_all
                                       ? CellGraph::kEverything
                                       : graph_.membership(world_box(model, b.center(), b.max - b.min));
        candidates_.push_back({mr, &mesh, &model, center, glm::length(b.extents()) * scale, in});
    }

    lights_.clear();
    for (const Light* l : lights) {
        PlannedLight f;
        f.type = l->type;
        f.color = Vec3(to_linear(l->color)) * l->intensity;
        f.weight = luminance(f.color);
        if (f.weight <= 0) continue;
        const Placement& p = l->object().placement();
        f.position = p.position();
        f.direction = glm::normalize(p.forward());
        // The fields are checked at load; a closed cone (0 degrees) keeps a sliver, so that its
        // inner and outer edges differ.
        f.range = l->range;
        float half = glm::radians(std::max(l->spot_angle.value, 0.1f) * 0.5f);
        f.cos_outer = std::cos(half);
        f.cos_inner = std::cos(half * 0.8f);
        f.shadow = l->type == LightType::Spot && l->shadows && l->shadow_strength > 0;
        f.strength = l->shadow_strength;
        lights_.push_back(f);
    }
}

void FramePlanner::plan(const RenderView& view, int frame_width, int frame_height, const RenderSettings& settings,
                        ViewPlan& out) const {
    out.view = view;
    out.width = view.width > 0 ? view.width : frame_width;
    out.height = view.height > 0 ? view.height : frame_height;
    const float aspect =
        view.aspect > 0 ? view.aspect : static_cast<float>(out.width) / static_cast<float>(std::max(out.height, 1));
    out.view_matrix = gl_view_matrix(view.position, view.rotation);
    out.projection = gl_projection(view.fov, aspect, view.near, view.far, view.lens_shift);
    out.view_proj = out.projection * out.view_matrix;
    out.opaque.clear();
    out.transparent.clear();
    out.culled = out.hidden = out.unseen = 0;
    out.sky = view.clear_sky && settings.sky;
    const FrustumPlanes planes = frustum_planes(out.view_proj);

    // The lights of this view: directional ones first, brightest first, then the others that
    // reach into the view, in the scene's order.
    out.lights.clear();
    for (const PlannedLight& l : lights_) {
        if (static_cast<int>(out.lights.size()) == kMaxViewLights) break;
        if (l.type != LightType::Directional && sphere_outside(planes, l.position, l.range)) continue;
        out.lights.push_back(l);
    }
    std::stable_sort(out.lights.begin(), out.lights.end(), [](const PlannedLight& a, const PlannedLight& b) {
        bool da = a.type == LightType::Directional, db = b.type == LightType::Directional;
        if (da != db) return da;
        return da && a.weight > b.weight;
    });
    // The shadowing light: the nearest shadowing spot.
    out.shadow.light = -1;
    float best = 1e30f;
    for (std::size_t i = 0; i < out.lights.size(); ++i)
        if (out.lights[i].shadow) {
            float d = glm::length(out.lights[i].position - view.position);
            if (d < best) best = d, out.shadow.light = static_cast<int>(i);
        }
    out.shadow_reach = out.shadow.light < 0 || !light_reach_ ? ScreenRect{}
                                            : spot_reach(out.lights[static_cast<std::size_t>(out.shadow.light)], out.view_proj);
    const bool split = !out.shadow_reach.whole();
    const float pixels = static_cast<float>(out.width) * static_cast<float>(out.height);

    // The rooms the eye sees into; the near plane's corners reach this far from the eye.
    const float tan_half = std::tan(glm::radians(view.fov) * 0.5f);
    const float reach = view.near * std::sqrt(1 + tan_half * tan_half * (1 + aspect * aspect)) *
                        (1 + glm::length(view.lens_shift));
    out.cells = graph_.visible(view.position, reach, out.view_proj);
    // The sky lies outside: from rooms that do not see out, walls and ceilings cover it.
    if (!(out.cells & CellGraph::kOutside)) out.sky = false;

    const std::uint8_t fog_mode = fog_mode_of(settings);
    for (const Candidate& c : candidates_) {
        if (sphere_outside(planes, c.center, c.radius)) {
            ++out.culled;
            continue;
        }
        if (!(c.cells & out.cells)) {
            ++out.unseen;
            continue;
        }
        const float distance = glm::length(c.center - view.position);
        LightSet lights{kNoLight, kNoLight, kNoLight, kNoLight};
        ShaderVariant counts;
        bool lights_chosen = false;
        ScreenRect screen, lit;
        bool bounded = false;
        for (std::size_t slot = 0; slot < c.renderer->materials.size(); ++slot) {
            const Material* m = c.renderer->materials[slot].get();
            if (!m) continue;
            PlannedDraw d;
            d.material = m;
            d.mesh = c.mesh;
            d.submesh = static_cast<int>(std::min(slot, c.mesh->submesh_count() - 1));
            d.distance = distance;
            d.radius = c.radius;
            d.model = c.model;
            d.variant = features(*m, fog_mode, *c.mesh);
            if (d.variant.lit) {
                if (!lights_chosen) {
                    lights_chosen = true;
                    pick_lights(out, c, lights, counts);
                }
                d.variant.directional = counts.directional;
                d.variant.point = counts.point;
                d.variant.spot = counts.spot;
                d.variant.shadowed_spot = counts.shadowed_spot;
                d.lights = lights;
                if (split && counts.shadowed_spot) {
                    if (!bounded) {
                        bounded = true;
                        const Bounds& b = c.mesh->bounds();
                        const Box3 box = world_box(*c.model, b.center(), b.max - b.min);
                        screen = screen_bounds(box, out.view_proj);
                        // Where the cone meets the box (a wall beside the eye is lit only where
                        // the cone reaches it, away from the eye), unless the box is too small
                        // on the screen to split.
                        const ScreenRect both{glm::max(screen.lo, out.shadow_reach.lo), glm::min(screen.hi, out.shadow_reach.hi)};
                        const Vec2 size = screen.hi - screen.lo;
                        lit = both.empty() || size.x * size.y * 0.25f * pixels < kSplitPixelsPerCall
                                  ? both
                                  : spot_reach(out.lights[static_cast<std::size_t>(out.shadow.light)], out.view_proj, &box);
                    }
                    d.screen = screen;
                    d.lit = lit;
                }
            }
            if (m->kind() != MaterialKind::Transparent) {
                out.opaque.push_back(d);
            } else if (opacity(*m) == 0) {
                ++out.hidden;  // blends to exactly what is behind it
            } else {
                out.transparent.push_back(d);
            }
        }
    }
    std::sort(out.opaque.begin(), out.opaque.end(), [](const PlannedDraw& a, const PlannedDraw& b) {
        // Into instanced draws by state, near to far inside each, so that hidden pixels fail early.
        const auto ka = a.variant.key(), kb = b.variant.key();
        const int ca = static_cast<int>(a.material->cull), cb = static_cast<int>(b.material->cull);
        const auto ma = a.mesh->uid(), mb = b.mesh->uid();
        return std::tie(ka, ca, a.material, ma, a.submesh, a.lights, a.distance) <
               std::tie(kb, cb, b.material, mb, b.submesh, b.lights, b.distance);
    });
    std::stable_sort(out.transparent.begin(), out.transparent.end(), [](const PlannedDraw& a, const PlannedDraw& b) {
        if (a.material->order != b.material->order) return a.material->order < b.material->order;
        return a.distance > b.distance;
    });
    leave_out_hidden(out);
    plan_depth_pass(out.opaque, out.depth_order);
    plan_shadow(out);
    if (out.shadow.light < 0) out.shadow_reach = ScreenRect{};
}

namespace {

using DVec3 = glm::dvec3;
using DVec4 = glm::dvec4;

/// Planes (inside: dot(xyz, p) + w >= 0), at most kMax.
struct Planes {
    static constexpr std::size_t kMax = 16;
    std::array<DVec4, kMax> p;
    std::size_t count = 0;
    void add(DVec4 q) {
        if (count < kMax) p[count++] = q;
    }
};

/// A rectangle of the screen widened by the corners of convex polygons; `behind` once a corner
/// projects behind the eye (no bound then).
struct Widen {
    ScreenRect r = ScreenRect::none();
    bool behind = false;

    /// Widens by `poly` clipped by `cuts` (which hold the view's near plane).
    template <std::size_t N>
    void by(const std::array<DVec3, N>& poly, std::size_t count, const Planes& cuts, const Mat4& view_proj) {
        constexpr std::size_t kMaxCorners = N + Planes::kMax;
        std::array<DVec3, kMaxCorners> a, b;
        std::copy(poly.begin(), poly.begin() + static_cast<std::ptrdiff_t>(count), a.begin());
        for (std::size_t j = 0; j < cuts.count && count > 0; ++j) {
            const DVec4& cut = cuts.p[j];
            auto side = [&](const DVec3& q) { return glm::dot(DVec3(cut), q) + cut.w; };
            std::size_t kept = 0;
            for (std::size_t k = 0; k < count && kept + 2 <= kMaxCorners; ++k) {
                const DVec3& u = a[k];
                const DVec3& v = a[(k + 1) % count];
                const double su = side(u), sv = side(v);
                if (su >= 0) b[kept++] = u;
                if ((su >= 0) != (sv >= 0)) b[kept++] = u + (v - u) * (su / (su - sv));
            }
            std::swap(a, b);
            count = kept;
        }
        for (std::size_t k = 0; k < count; ++k) {
            const Vec4 c = view_proj * Vec4(Vec3(a[k]), 1);
            if (c.w <= 0) behind = true;
            const Vec2 q = Vec2(c) / c.w;
            r.lo = glm::min(r.lo, q);
            r.hi = glm::max(r.hi, q);
        }
    }

    ScreenRect result() const {
        if (behind) return ScreenRect{};  // not a view in front of the eye: no bound
        if (r.empty()) return r;
        return {glm::clamp(r.lo, Vec2(-1), Vec2(1)), glm::clamp(r.hi, Vec2(-1), Vec2(1))};
    }
};

/// The plane through a, b and c, inside towards `towards`.
DVec4 plane_through(DVec3 a, DVec3 b, DVec3 c, DVec3 towards) {
    DVec3 n = glm::normalize(glm::cross(b - a, c - a));
    if (glm::dot(n, towards - a) < 0) n = -n;
    return DVec4(n, -glm::dot(n, a));
}

/// A world box, grown a little (a surface's fragments take positions a little off its exact
/// plane): its planes and its faces.
struct GrownBox {
    DVec3 lo, hi;
    explicit GrownBox(const Box3& box) : lo(box.min), hi(box.max) {
        const DVec3 grow = (hi - lo) * 0.01 + 0.01;
        lo -= grow;
        hi += grow;
    }
    void add_planes(Planes& planes) const {
        for (int a = 0; a < 3; ++a) {
            DVec4 p(0);
            p[a] = 1;
            p.w = -lo[a];
            planes.add(p);
            p[a] = -1;
            p.w = hi[a];
            planes.add(p);
        }
    }
    /// Widens by its six faces clipped by `cuts`.
    void widen(Widen& w, const Planes& cuts, const Mat4& view_proj) const {
        for (int a = 0; a < 3; ++a) {
            const int b = (a + 1) % 3, c = (a + 2) % 3;
            for (double at : {lo[a], hi[a]}) {
                std::array<DVec3, 4> face;
                for (std::size_t k = 0; k < 4; ++k) {
                    face[k][a] = at;
                    face[k][b] = k == 1 || k == 2 ? hi[b] : lo[b];
                    face[k][c] = k >= 2 ? hi[c] : lo[c];
                }
                w.by(face, 4, cuts, view_proj);
            }
        }
    }
};

}  // namespace

ScreenRect spot_reach(const PlannedLight& light, const Mat4& view_proj, const Box3* box) {
    // What the light reaches (within its range, inside its outer cone) lies in the cone from
    // its position as deep as its range, around a base disc of radius range x tan(half angle);
    // an octagonal pyramid around that disc, grown a little for rounding, holds it. The corners
    // of its part in front of the near plane (and inside the box) lie on its faces clipped by
    // the near plane and the box, or on the box's faces clipped by it and the near plane.
    constexpr double kGrow = 1.03;
    const double cos_half = std::clamp(static_cast<double>(light.cos_outer), -1.0, 1.0);
    if (cos_half < 0.5) return ScreenRect{};  // wider than 120 degrees: not worth bounding
    const double tan_half = std::sqrt(1 - cos_half * cos_half) / cos_half;
    const DVec3 apex = DVec3(light.position);
    const DVec3 axis = glm::normalize(DVec3(light.direction));
    const DVec3 side = glm::normalize(glm::cross(axis, std::fabs(axis.y) > 0.9 ? DVec3(1, 0, 0) : DVec3(0, 1, 0)));
    const DVec3 up = glm::cross(axis, side);
    const double depth = light.range * kGrow;
    const double radius = depth * tan_half * kGrow / std::cos(glm::pi<double>() / 8);
    const DVec3 base = apex + axis * depth;
    std::array<DVec3, 8> rim;
    for (std::size_t k = 0; k < 8; ++k) {
        const double a = glm::pi<double>() / 4 * static_cast<double>(k);
        rim[k] = base + (side * std::cos(a) + up * std::sin(a)) * radius;
    }
    const DVec4 near_plane = DVec4(frustum_planes(view_proj)[4]);
    Planes cone_cuts;  // what clips the cone's faces
    cone_cuts.add(near_plane);
    if (box) GrownBox(*box).add_planes(cone_cuts);
    Widen w;
    for (std::size_t k = 0; k < 8; ++k) w.by(std::array<DVec3, 3>{apex, rim[k], rim[(k + 1) % 8]}, 3, cone_cuts, view_proj);
    w.by(rim, 8, cone_cuts, view_proj);
    if (box) {
        Planes box_cuts;
        box_cuts.add(near_plane);
        const DVec3 inner = apex + axis * (depth * 0.5);
        for (std::size_t k = 0; k < 8; ++k) box_cuts.add(plane_through(apex, rim[k], rim[(k + 1) % 8], inner));
        box_cuts.add(DVec4(-axis, glm::dot(axis, base)));
        GrownBox(*box).widen(w, box_cuts, view_proj);
    }
    return w.result();
}

ScreenRect screen_bounds(const Box3& box, const Mat4& view_proj) {
    // Wholly in front of the eye (most boxes): its corners' rectangle.
    ScreenRect r = ScreenRect::none();
    bool front = true;
    for (int k = 0; k < 8 && front; ++k) {
        const Vec4 c = view_proj * Vec4(k & 1 ? box.max.x : box.min.x, k & 2 ? box.max.y : box.min.y,
                                        k & 4 ? box.max.z : box.min.z, 1);
        front = c.z + c.w > 0 && c.w > 0;
        const Vec2 s = Vec2(c) / c.w;
        r.lo = glm::min(r.lo, s);
        r.hi = glm::max(r.hi, s);
    }
    if (front) {
        // Off screen on one side, or grown a little for rounding.
        if (r.hi.x < -1 || r.hi.y < -1 || r.lo.x > 1 || r.lo.y > 1) return ScreenRect::none();
        const Vec2 grow = (r.hi - r.lo) * 0.01f + 1e-4f;
        return {glm::clamp(r.lo - grow, Vec2(-1), Vec2(1)), glm::clamp(r.hi + grow, Vec2(-1), Vec2(1))};
    }
    Planes cuts;
    cuts.add(DVec4(frustum_planes(view_proj)[4]));
    Widen w;
    GrownBox(box).widen(w, cuts, view_proj);
    return w.result();
}

PlannedDraw without_shadowing_light(const PlannedDraw& d) {
    PlannedDraw out = d;
    if (!d.variant.shadowed_spot) return out;
    out.variant.shadowed_spot = false;
    // The shader takes the shadowing spot last.
    const int last = d.variant.light_count() - 1;
    if (last >= 0) out.lights[static_cast<std::size_t>(last)] = kNoLight;
    return out;
}

std::vector<ShaderVariant> FramePlanner::variants(const RenderSettings& settings) const {
    int dir = 0, point = 0, spot = 0, shadowing = 0;
    for (const PlannedLight& l : lights_) {
        if (l.type == LightType::Directional) ++dir;
        else if (l.type == LightType::Point) ++point;
        else if (l.shadow) ++shadowing;
        else ++spot;
    }
    // A view shadows with one of its shadowing spots, the nearest; the others it has draw as
    // plain spots. A lone shadowing spot is never a plain one.
    const bool shadow = shadowing > 0;
    spot += std::max(shadowing - 1, 0);
    constexpr int kMax = Renderer::kMaxObjectLights;
    // Directional lights outrank the others for every object, so their count is fixed.
    const int d = std::min(dir, kMax);
    const std::uint8_t fog_mode = fog_mode_of(settings);
    std::vector<ShaderVariant> out;
    auto add = [&](const ShaderVariant& v) {
        if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    };
    for (const Candidate& c : candidates_)
        for (const auto& material : c.renderer->materials) {
            if (!material) continue;
            ShaderVariant v = features(*material, fog_mode, *c.mesh);
            if (!v.lit) {
                add(v);
                continue;
            }
            v.directional = static_cast<std::uint8_t>(d);
            for (int sh = 0; sh <= (shadow ? 1 : 0); ++sh)
                for (int p = 0; p <= std::min(point, kMax - d - sh); ++p)
                    for (int s = 0; s <= std::min(spot, kMax - d - sh - p); ++s) {
                        v.point = static_cast<std::uint8_t>(p);
                        v.spot = static_cast<std::uint8_t>(s);
                        v.shadowed_spot = sh == 1;
                        add(v);
                    }
        }
    return out;
}

void FramePlanner::plan_warm_up(const RenderSettings& settings, ViewPlan& out) const {
    static const Mat4 kCollapsed{0};  // every vertex at the clip origin: no fragments
    out = ViewPlan{};
    out.width = out.height = 1;
    out.lights = lights_;
    if (out.lights.size() > static_cast<std::size_t>(kMaxViewLights)) out.lights.resize(kMaxViewLights);
    out.sky = settings.sky != nullptr;
    const std::vector<ShaderVariant> all = variants(settings);
    const std::uint8_t fog_mode = fog_mode_of(settings);
    // One draw per variant, material and vertex layout: the driver's own compiled forms depend
    // on the program, the material's textures and states, and the layout of the vertices.
    std::vector<std::tuple<std::uint32_t, const Material*, int>> seen;
    for (const Candidate& c : candidates_) {
        const int layout = (c.mesh->tangents().empty() ? 0 : 1) | (c.mesh->colors().empty() ? 0 : 2);
        for (std::size_t slot = 0; slot < c.renderer->materials.size(); ++slot) {
            const Material* m = c.renderer->materials[slot].get();
            if (!m) continue;
            ShaderVariant base = features(*m, fog_mode, *c.mesh);
            for (const ShaderVariant& v : all) {
                ShaderVariant lightless = v;
                lightless.directional = lightless.point = lightless.spot = 0;
                lightless.shadowed_spot = false;
                if (!(lightless == base)) continue;
                auto key = std::make_tuple(v.key(), m, layout);
                if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
                seen.push_back(key);
                PlannedDraw d;
                d.variant = v;
                d.material = m;
                d.mesh = c.mesh;
                d.submesh = static_cast<int>(std::min(slot, c.mesh->submesh_count() - 1));
                d.model = &kCollapsed;
                // Any of the lights will do: the uniforms only need to exist.
                for (int k = 0; k < v.light_count(); ++k) d.lights[static_cast<std::size_t>(k)] = 0;
                (m->kind() == MaterialKind::Transparent ? out.transparent : out.opaque).push_back(d);
            }
        }
        if (c.renderer->cast_shadows &&
            std::none_of(out.shadow.casters.begin(), out.shadow.casters.end(),
                         [&](const ShadowCaster& s) { return s.mesh->tangents().empty() == c.mesh->tangents().empty() &&
                                                             s.mesh->colors().empty() == c.mesh->colors().empty(); }))
            out.shadow.casters.push_back({c.mesh, &kCollapsed});
    }
    for (std::size_t i = 0; i < out.lights.size(); ++i)
        if (out.lights[i].shadow) out.shadow.light = static_cast<int>(i);
    if (out.shadow.light < 0) out.shadow.casters.clear();
}

void FramePlanner::plan_depth_pass(const std::vector<PlannedDraw>& draws, std::vector<PlannedDraw>& out) const {
    // A draw earns its depth pass when it covers much of the screen for its vertices: the pass
    // costs its vertices again and saves shading what it hides.
    constexpr float kCoverPerVertex = 1e-4f;
    auto worth = [](const PlannedDraw& d) {
        const float r = d.radius / std::max(d.distance, 1e-3f);
        return r * r > kCoverPerVertex * static_cast<float>(d.mesh->vertices().size());
    };
    groups_.clear();
    for (std::size_t i = 0; i < draws.size();) {
        std::size_t j = i + 1;
        while (j < draws.size() && draws[i].same_call(draws[j])) ++j;
        for (std::size_t k = i; k < j;) {
            while (k < j && !worth(draws[k])) ++k;
            std::size_t e = k;
            while (e < j && worth(draws[e])) ++e;
            if (k < e) groups_.push_back({draws[k].distance, k, e});
            k = e;
        }
        i = j;
    }
    std::stable_sort(groups_.begin(), groups_.end(),
                     [](const Group& a, const Group& b) { return a.nearest < b.nearest; });
    out.clear();
    for (const Group& g : groups_)
        out.insert(out.end(), draws.begin() + static_cast<std::ptrdiff_t>(g.first),
                   draws.begin() + static_cast<std::ptrdiff_t>(g.end));
}

void FramePlanner::pick_lights(const ViewPlan& plan, const Candidate& c, LightSet& set, ShaderVariant& counts) const {
    const auto& lights = plan.lights;
    std::array<std::pair<float, int>, Renderer::kMaxObjectLights> pick;
    int n = 0;
    for (std::size_t i = 0; i < lights.size(); ++i) {
        const PlannedLight& l = lights[i];
        float score;
        if (l.type == LightType::Directional) {
            score = 1e9f + l.weight;
        } else {
            float d = glm::length(l.position - c.center);
            if (d > l.range + c.radius) continue;
            float rr = std::max(d - c.radius, 0.0f) / l.range;
            score = l.weight / (1.0f + 25.0f * rr * rr);
        }
        if (n < Renderer::kMaxObjectLights) {
            pick[static_cast<std::size_t>(n++)] = {score, static_cast<int>(i)};
        } else {
            auto low = std::min_element(pick.begin(), pick.end());
            if (score > low->first) *low = {score, static_cast<int>(i)};
        }
    }
    // Ordered as the shader takes them: directional, point, spot, the shadowing spot; by index
    // within a kind, so that equal sets compare equal.
    auto rank = [&](int i) {
        const PlannedLight& l = lights[static_cast<std::size_t>(i)];
        int r = l.type == LightType::Directional ? 0 : l.type == LightType::Point ? 1 : i == plan.shadow.light ? 3 : 2;
        return r * 256 + i;
    };
    for (int a = 1; a < n; ++a)
        for (int b = a; b > 0 && rank(pick[static_cast<std::size_t>(b)].second) < rank(pick[static_cast<std::size_t>(b - 1)].second); --b)
            std::swap(pick[static_cast<std::size_t>(b)], pick[static_cast<std::size_t>(b - 1)]);
    set.fill(kNoLight);
    counts = {};
    for (int k = 0; k < n; ++k) {
        int idx = pick[static_cast<std::size_t>(k)].second;
        set[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(idx);
        switch (rank(idx) / 256) {
            case 0: ++counts.directional; break;
            case 1: ++counts.point; break;
            case 2: ++counts.spot; break;
            default: counts.shadowed_spot = true;
        }
    }
}

void FramePlanner::leave_out_hidden(ViewPlan& out) const {
    // The last overlay that is opaque and covers the whole view hides every draw before it.
    for (std::size_t i = out.transparent.size(); i-- > 0;) {
        const PlannedDraw& d = out.transparent[i];
        const Material& m = *d.material;
        if (m.depth_test || m.blend != BlendMode::Alpha || opacity(m) < 1 || d.variant.textured) continue;
        if (!covers_view(*d.mesh, *d.model, out.view_proj, m.cull)) continue;
        out.hidden += static_cast<int>(out.opaque.size() + i);
        out.opaque.clear();
        out.transparent.erase(out.transparent.begin(), out.transparent.begin() + static_cast<std::ptrdiff_t>(i));
        out.sky = false;
        return;
    }
}

void FramePlanner::plan_shadow(ViewPlan& out) const {
    out.shadow.casters.clear();
    if (out.shadow.light < 0) return;
    // Nothing lit is left to receive the shadow.
    if (std::none_of(out.opaque.begin(), out.opaque.end(), [](const PlannedDraw& d) { return d.variant.lit; })) {
        out.shadow.light = -1;
        return;
    }
    const PlannedLight& light = out.lights[static_cast<std::size_t>(out.shadow.light)];
    Quat rot = look_rotation(light.direction, std::fabs(light.direction.y) > 0.99f ? kForward : kUp);
    float near = std::max(0.05f, light.range * 0.01f);
    float fov = std::clamp(glm::degrees(2.0f * std::acos(std::clamp(light.cos_outer, -1.0f, 1.0f))) + 2.0f, 1.0f, 170.0f);
    out.shadow.view_proj = gl_projection(fov, 1.0f, near, light.range, Vec2(0)) * gl_view_matrix(light.position, rot);
    const Mat4 bias = glm::translate(Mat4(1), Vec3(0.5f)) * glm::scale(Mat4(1), Vec3(0.5f));
    out.shadow.matrix = bias * out.shadow.view_proj;
    const FrustumPlanes planes = frustum_planes(out.shadow.view_proj);
    // A caster in a room the light cannot see into is behind what the light reaches first.
    const float tan_half = std::tan(glm::radians(fov) * 0.5f);
    const CellGraph::Mask lit_cells =
        graph_.visible(light.position, near * std::sqrt(1 + 2 * tan_half * tan_half), out.shadow.view_proj);
    for (const Candidate& c : candidates_)
        if (c.renderer->cast_shadows && (c.cells & lit_cells) && !sphere_outside(planes, c.center, c.radius))
            out.shadow.casters.push_back({c.mesh, c.model});
    std::stable_sort(out.shadow.casters.begin(), out.shadow.casters.end(),
                     [](const ShadowCaster& a, const ShadowCaster& b) { return a.mesh->uid() < b.mesh->uid(); });
}

bool covers_view(const Mesh& mesh, const Mat4& model, const Mat4& view_proj, CullMode cull) {
    const auto& v = mesh.vertices();
    if (v.size() != 4 || mesh.submesh_count() != 1) return false;
    const auto& t = mesh.triangles(0);
    if (t.size() != 6) return false;
    std::array<Vec2, 4> p;
    const Mat4 m = view_proj * model;
    for (std::size_t i = 0; i < 4; ++i) {
        Vec4 c = m * Vec4(v[i], 1);
        // In front of the near plane and before the far one, so nothing is clipped away.
        if (c.w <= 0 || c.z < -c.w || c.z > c.w) return false;
        p[i] = Vec2(c) / c.w;
    }
    auto corner = [&](std::size_t k) { return p[static_cast<std::size_t>(t[k])]; };
    const float a0 = signed_area(corner(0), corner(1), corner(2)), a1 = signed_area(corner(3), corner(4), corner(5));
    if (a0 == 0 || (a0 > 0) != (a1 > 0)) return false;
    // The front of a triangle is the side from which its corners run clockwise on the screen.
    if (cull == CullMode::Back && a0 > 0) return false;
    if (cull == CullMode::Front && a0 < 0) return false;
    // Two triangles that share a diagonal of a convex quad: each has a corner the other lacks,
    // and those lie on opposite sides of the shared edge (and the shared corners on opposite
    // sides of the line between them).
    std::array<int, 4> uses{};
    for (std::int32_t i : t) {
        if (i < 0 || i > 3) return false;
        ++uses[static_cast<std::size_t>(i)];
    }
    std::array<std::size_t, 2> shared{}, lone{};
    int ns = 0, nl = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (uses[i] == 2 && ns < 2) shared[static_cast<std::size_t>(ns++)] = i;
        else if (uses[i] == 1 && nl < 2) lone[static_cast<std::size_t>(nl++)] = i;
        else return false;
    }
    if (ns != 2 || nl != 2) return false;
    const float s0 = signed_area(p[shared[0]], p[shared[1]], p[lone[0]]);
    const float s1 = signed_area(p[shared[0]], p[shared[1]], p[lone[1]]);
    const float s2 = signed_area(p[lone[0]], p[lone[1]], p[shared[0]]);
    const float s3 = signed_area(p[lone[0]], p[lone[1]], p[shared[1]]);
    if (!(s0 * s1 < 0 && s2 * s3 < 0)) return false;
    // The screen's corners (with a margin) inside one of the triangles.
    const float sign = a0 > 0 ? 1.0f : -1.0f;
    for (Vec2 q : {Vec2(-1.01f, -1.01f), Vec2(1.01f, -1.01f), Vec2(-1.01f, 1.01f), Vec2(1.01f, 1.01f)})
        if (!inside(q, corner(0), corner(1), corner(2), sign) && !inside(q, corner(3), corner(4), corner(5), sign))
            return false;
    return true;
}

}  // namespace dh
