#pragma once
// Frame planning, apart from drawing and without GL: what each view of a frame draws and how.
// Once per frame the planner gathers the drawable renderers with their world bounds and the
// lights; for each view it culls against the view volume, picks each object's lights, chooses
// each draw's shader variant, sorts the opaque and transparent queues, picks the shadowing light
// and its casters, and leaves out what cannot show (fully transparent draws, everything behind an
// opaque overlay that covers the view). The GL side draws the plan as it stands.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/render/cells.h"
#include "platform/render/environment.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/renderer.h"
#include "platform/render/view_math.h"

namespace dh {

class Mesh;

/// One compiled form of the mesh shader: only the features a draw uses, with constant loops
/// over its lights (a software rasteriser runs both sides of every branch).
struct ShaderVariant {
    bool lit = false;
    /// Samples "_MainTex"; without a texture the colour alone.
    bool textured = false;
    /// Adds "_EmissionColor" (lit only).
    bool emission = false;
    /// Bends the normal by "_BumpMap" in the mesh's tangent frame (lit, on meshes with tangents).
    bool normal_map = false;
    /// Multiplies the emission by "_EmissionMap" (with `emission` only).
    bool emission_map = false;
    /// Adds a highlight from "_MetallicRoughness" (lit, roughness below 1 or a gloss map).
    bool specular = false;
    /// Multiplies metallic and roughness by "_MetallicGlossMap" (with `specular` only).
    bool gloss_map = false;
    /// Multiplies by the mesh's vertex colours (meshes that carry them; without, they are 1).
    bool vertex_color = false;
    /// 0 none, 1 linear, 2 exp2.
    std::uint8_t fog = 0;
    /// Lights of each kind, in the order the shader takes them.
    std::uint8_t directional = 0, point = 0, spot = 0;
    bool shadowed_spot = false;

    /// A number unique to the variant (the program cache's key and the first sort key).
    std::uint32_t key() const;
    /// The shader's #define lines.
    std::string defines() const;
    int light_count() const { return directional + point + spot + (shadowed_spot ? 1 : 0); }
    friend bool operator==(const ShaderVariant&, const ShaderVariant&) = default;
};

/// A rectangle of a view in normalised device coordinates (-1 to 1 across the view); empty when
/// `lo` lies beyond `hi` on either axis.
struct ScreenRect {
    Vec2 lo{-1}, hi{1};
    bool empty() const { return lo.x > hi.x || lo.y > hi.y; }
    bool whole() const { return lo.x <= -1 && lo.y <= -1 && hi.x >= 1 && hi.y >= 1; }
    static ScreenRect none() { return {Vec2(1), Vec2(-1)}; }
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

/// What one more draw call and one more vertex of it cost, in pixels shaded without the
/// shadowing light instead of with it (the benchmark house on two software-rasteriser threads):
/// a draw splits at the light's reach only where that saves more.
constexpr long long kSplitPixelsPerCall = 30000;
constexpr long long kSplitPixelsPerVertex = 8;

/// A light as the shaders take it, in linear light.
struct PlannedLight {
    LightType type = LightType::Point;
    Vec3 position{0}, direction{0, 0, 1}, color{0};
    float range = 1, cos_outer = 1, cos_inner = 1, strength = 0;
    /// Luminance of the colour: how much the light counts when an object picks its lights.
    float weight = 0;
    /// A spot light that throws shadows.
    bool shadow = false;
};

/// An object's lights: indices into the view's lights in the shader's order, kNone past the end.
using LightSet = std::array<std::uint8_t, Renderer::kMaxObjectLights>;
constexpr std::uint8_t kNoLight = 0xFF;

/// One material slot of one visible renderer.
struct PlannedDraw {
    ShaderVariant variant;
    const Material* material = nullptr;
    const Mesh* mesh = nullptr;
    int submesh = 0;
    LightSet lights{kNoLight, kNoLight, kNoLight, kNoLight};
    /// Distance from the eye to the centre of the object's bounds, and their radius.
    float distance = 0;
    float radius = 0;
    const Mat4* model = nullptr;
    /// Where its bounds fall on the screen, and where the shadowing light can reach on them
    /// (within `screen`); worked out only for draws with that light while
    /// `ViewPlan::shadow_reach` leaves part of the view out.
    ScreenRect screen, lit;

    /// True when two draws can share one instanced call.
    bool same_call(const PlannedDraw& o) const {
        return variant == o.variant && material == o.material && mesh == o.mesh && submesh == o.submesh &&
               lights == o.lights;
    }
};

struct ShadowCaster {
    const Mesh* mesh;
    const Mat4* model;
};

/// The shadow map of one view's shadowing light.
struct ShadowPlan {
    /// Index into the view's lights; -1: no shadow map.
    int light = -1;
    /// World to the light's clip space, and to shadow-map texture coordinates and depth.
    Mat4 view_proj{1};
    Mat4 matrix{1};
    /// The renderers that cast into it, grouped by mesh.
    std::vector<ShadowCaster> casters;
};

/// Everything one view draws.
struct ViewPlan {
    RenderView view;
    /// Viewport size in frame pixels.
    int width = 0, height = 0;
    Mat4 view_matrix{1}, projection{1}, view_proj{1};
    std::vector<PlannedLight> lights;
    ShadowPlan shadow;
    /// Where the shadowing light can light anything on the screen (its cone up to its range):
    /// outside it the light adds exactly 0, so an opaque draw lit by it draws there with the
    /// variant without it and without the shadow lookup, and every pixel comes out the same.
    /// The whole view when the cone cannot be bounded (too wide) or there is no shadowing light.
    ScreenRect shadow_reach;
    /// Opaque draws grouped by state into instanced draws, near to far within each; transparent
    /// ones by material order, then far to near.
    std::vector<PlannedDraw> opaque, transparent;
    /// The opaque draws whose depth is laid down before any colour: those large on the screen for
    /// the vertices they cost (walls and floors, not a field of small far objects); each instanced
    /// draw by its nearest instance, nearest first.
    std::vector<PlannedDraw> depth_order;
    /// The sky is drawn behind the opaque draws.
    bool sky = false;
    /// Renderers outside the view volume.
    int culled = 0;
    /// Renderers inside it that lie only in rooms the view cannot see (behind walls).
    int unseen = 0;
    /// The cells the view sees (everything in a scene without cells).
    CellGraph::Mask cells = CellGraph::kEverything;
    /// Draws left out because they cannot show: fully transparent, or behind an opaque overlay
    /// that covers the whole view.
    int hidden = 0;
};

class FramePlanner {
public:
    /// Lights that a view takes into account, at most.
    static constexpr int kMaxViewLights = 64;

    /// Gathers the renderers that can draw, with their world bounds, the lights that shine, and
    /// the rooms and openings that decide what each view can see.
    void gather(const std::vector<MeshRenderer*>& renderers, const std::vector<Light*>& lights,
                const std::vector<VisibilityCell*>& cells = {}, const std::vector<VisibilityPortal*>& portals = {});
    /// Plans one view of the gathered frame, drawn into a frame of `frame_width` x
    /// `frame_height` pixels, into `out` (whose storage is reused).
    void plan(const RenderView& view, int frame_width, int frame_height, const RenderSettings& settings,
              ViewPlan& out) const;

    /// Whether views bound the shadowing light's reach (`ViewPlan::shadow_reach`); off, it is
    /// the whole view and draws are not split.
    void set_light_reach(bool on) { light_reach_ = on; }

    /// The meshes of the gathered renderers, seen or not.
    template <class F>
    void for_each_mesh(F&& f) const {
        for (const Candidate& c : candidates_) f(*c.mesh);
    }
    /// The materials of the gathered renderers.
    template <class F>
    void for_each_material(F&& f) const {
        for (const Candidate& c : candidates_)
            for (const auto& m : c.renderer->materials)
                if (m) f(*m);
    }
    /// Every shader variant the gathered renderers can draw with under these lights and
    /// settings, whichever of the lights reach them: compiled while a scene loads.
    std::vector<ShaderVariant> variants(const RenderSettings& settings) const;
    /// A plan that draws nothing visible (every instance collapsed to a point) but touches every
    /// variant each material can draw with, on each kind of vertex layout its meshes have, with
    /// the sky and the shadow pass: drawn while a scene loads so that the driver compiles and
    /// uploads then, not at first sight during play.
    void plan_warm_up(const RenderSettings& settings, ViewPlan& out) const;

private:
    struct Candidate {
        const MeshRenderer* renderer;
        const Mesh* mesh;
        const Mat4* model;
        Vec3 center;
        float radius;
        /// The cells its bounds lie in.
        CellGraph::Mask cells;
    };
    void pick_lights(const ViewPlan& plan, const Candidate& c, LightSet& set, ShaderVariant& counts) const;
    void plan_shadow(ViewPlan& out) const;
    void leave_out_hidden(ViewPlan& out) const;
    /// `out` gets the draws of `draws` worth a depth pass, in instanced draws, nearest first.
    void plan_depth_pass(const std::vector<PlannedDraw>& draws, std::vector<PlannedDraw>& out) const;

    bool light_reach_ = true;
    std::vector<Candidate> candidates_;
    std::vector<PlannedLight> lights_;
    CellGraph graph_;
    std::vector<Box3> cell_boxes_, portal_boxes_;
    // Scratch space of plan_depth_pass, kept from frame to frame.
    struct Group {
        float nearest;
        std::size_t first, end;
    };
    mutable std::vector<Group> groups_;
};

/// Where a spot light reaches on the screen, conservatively (a margin of a few per cent around
/// its cone up to its range), and with `box` only where it reaches into that world box; the whole
/// view for a cone too wide to bound, empty where it reaches nothing in view.
ScreenRect spot_reach(const PlannedLight& light, const Mat4& view_proj, const Box3* box = nullptr);
/// Where a world box falls on the screen (the part of it in view); empty when none is.
ScreenRect screen_bounds(const Box3& box, const Mat4& view_proj);
/// The draw as it draws where the shadowing light (its last light) adds nothing: that light and
/// its shadow lookup taken out.
PlannedDraw without_shadowing_light(const PlannedDraw& d);

/// True when the mesh drawn with `model` through `view_proj` covers the whole view: a flat
/// convex quad of two triangles, in front of the eye, facing it unless `cull` is off.
bool covers_view(const Mesh& mesh, const Mat4& model, const Mat4& view_proj, CullMode cull);

}  // namespace dh
