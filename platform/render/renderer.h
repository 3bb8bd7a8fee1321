#pragma once
// The renderer: the subsystem that draws the main camera's view every frame after the late
// hooks. With drawing switched off (plain headless runs) it still keeps the render settings and
// the lists of cameras, lights and renderers, so game code behaves the same without a GPU.
//
// Each frame is planned without GL (frame_plan.h), then drawn into the frame target: shadow map
// of the shadowing spot light, opaque pass (instanced, sorted by state, frustum-culled, lit per
// pixel by the nearest lights), sky, transparent pass (far to near), then the overlay passes
// (screen-space UI). The frame target stays bound through the GUI pass; end_frame presents it.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <set>
#include <tuple>
#include <vector>

#include "platform/base/math.h"
#include "platform/render/environment.h"
#include "platform/scene/subsystem.h"

union SDL_Event;

namespace dh {

class World;
class Camera;
class Light;
class MeshRenderer;
class VisibilityCell;
class VisibilityPortal;
class FramePlanner;
struct ViewPlan;

/// How the renderer runs.
struct RenderConfig {
    /// Create a GL context and draw; false keeps only the scene-side state.
    bool draw = false;
    /// A visible, resizable window; false draws offscreen (SDL's offscreen video driver).
    bool window = false;
    /// OpenGL ES 3.0 instead of OpenGL 3.3 core (always on phones; DREADHOUSE_GLES=1 elsewhere).
    bool gles = false;
    int width = 1280;
    int height = 720;
    /// Written with the last frame when the run ends.
    std::filesystem::path screenshot;
    /// Wait for each offscreen frame to finish, so that frame times include the drawing.
    bool finish_frames = true;
    /// The 3D views draw at this fraction of the frame's size (0.25 to 1) and are scaled up;
    /// the screen-space UI stays sharp.
    float render_scale = 1;
    /// Above 0: dynamic resolution. The render scale drops (to half at most) while frames take
    /// longer than this many milliseconds and climbs back to `render_scale` when they are fast.
    float frame_time_target_ms = 0;
    /// Opaque draws lit by the shadowing light draw without it where it cannot reach on the
    /// screen (the same pixels, for less work); false draws them whole (for comparison).
    bool light_reach = true;
};

/// One view of the world for the 3D passes, in engine coordinates (y up, forward +z).
struct RenderView {
    Vec3 position{0};
    Quat rotation{1, 0, 0, 0};
    /// Vertical field of view in degrees, width over height, clip distances.
    float fov = 60;
    float aspect = 16.0f / 9.0f;
    float near = 0.3f;
    float far = 1000;
    /// Shifts the projection centre, in units of the half viewport (off-axis eye views).
    Vec2 lens_shift{0};
    /// Viewport in frame pixels from the bottom left; a width of 0 means the whole frame.
    int x = 0, y = 0, width = 0, height = 0;
    bool clear_sky = true;
    Color background{0, 0, 0, 1};
};

/// Counts of the last frame, for tests and the benchmarks.
struct FrameStats {
    int draw_calls = 0;
    /// Draw calls of the depth pass before the opaque draws (not in draw_calls).
    int depth_draws = 0;
    int instances = 0;
    int culled = 0;
    /// Renderers left out because they lie only in rooms the view cannot see.
    int unseen = 0;
    /// Draws left out because they could not show (fully transparent, or behind an opaque overlay
    /// that covers the view).
    int hidden = 0;
    int shadow_casters = 0;
    /// Draw calls (in draw_calls) of opaque draws lit by the shadowing light made outside its
    /// reach on the screen, without it.
    int split_draws = 0;
    /// Shadow maps the frame's views use (one however many views share it).
    int shadow_maps = 0;
    /// Of those, the ones drawn this frame; a map whose light and casters stood still is kept.
    int shadow_redraws = 0;
    /// Programs compiled, meshes or textures uploaded and draw states a program met (the
    /// software rasteriser compiles its own form of a program for each) for the first time this
    /// frame: 0 in play, as the scene's load prepares them.
    int first_uses = 0;
    /// Draws of a scene load's warm-up made this frame: by its preparation, a share of each
    /// frame while the scene is staged, and what was left of it when the scene is let in.
    int warm_up_draws = 0;
};

/// The views' picture when they drew into a target of their own (Renderer::draw_views_apart):
/// its GL colour texture (sRGB, sampled bilinearly, clamped) and size in pixels.
struct ViewsImage {
    unsigned texture = 0;
    int width = 0, height = 0;
};

/// An RGBA8 image, top row first.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    /// The pixel at (x, y) from the top left.
    std::array<std::uint8_t, 4> at(int x, int y) const;
};

class Renderer : public Subsystem {
public:
    /// Lights that reach one object, at most.
    static constexpr int kMaxObjectLights = 4;

    Renderer(World& world, RenderConfig config);
    ~Renderer() override;

    /// The world's renderer, or nullptr when the render module is not installed.
    static Renderer* of(World& world);

    /// Fog, ambient light, sky and brightness of the running scene.
    RenderSettings& settings() { return settings_; }
    /// The player's brightness setting, on top of the scene's.
    float display_brightness() const { return display_brightness_; }
    void set_display_brightness(float b) { display_brightness_ = b; }

    /// True when a GL context draws the frames (false again once it was lost).
    bool drawing() const;
    /// The GPU context is gone (the driver reported a reset after a frame): one error line naming
    /// `why`, nothing more is drawn, and the game quits at the end of this frame with
    /// kExitNoGraphics, its preferences and settings written as after any frame.
    void context_lost(const std::string& why);
    /// True when that context is OpenGL ES (asked for, or the device has no OpenGL 3.3 core).
    bool gles() const;
    const RenderConfig& config() const { return config_; }
    /// Size of the frame in pixels.
    int frame_width() const { return width_; }
    int frame_height() const { return height_; }

    /// The camera that draws the frame: the main camera, else the first live camera; nullptr
    /// when there is none.
    Camera* main_camera() const;
    /// The whole-frame view of a camera.
    RenderView camera_view(const Camera& camera) const;

    /// Adds a pass run after the 3D passes with the GL context current and the frame target
    /// bound (screen-space UI); it gets the frame size. Returns an id for remove_overlay_pass.
    int add_overlay_pass(std::function<void(int width, int height)> pass);
    void remove_overlay_pass(int id);
    /// Replaces the single main-camera view by `pass`, which calls draw_view once per eye
    /// (stereo). An empty function restores the single view.
    void set_view_pass(std::function<void(Renderer&)> pass) { view_pass_ = std::move(pass); }
    /// The 3D passes for one view: clear of its viewport, shadows, opaque, sky, transparent.
    void draw_view(const RenderView& view);
    /// Within a view pass, for a pass over the whole 3D picture (a lens): `views` (its draw_view
    /// calls) draw into a target of their own at the render scale's size, then `resolve` draws
    /// that picture into the frame target (bound, opaque black, the viewport on the whole frame)
    /// in place of the plain scaling up. Outside a frame being drawn, `views` alone.
    void draw_views_apart(const std::function<void()>& views, const std::function<void(const ViewsImage&)>& resolve);
    /// What draw_view would draw for `view` now, without GL (valid until the next plan).
    const ViewPlan& plan_view(const RenderView& view);

    /// The frame as it stands now (after the last render, before it is overwritten).
    Image read_frame();
    /// Writes the current frame as PNG; false (and a log line) when it cannot.
    bool save_screenshot(const std::filesystem::path& file);
    const FrameStats& stats() const { return stats_; }
    /// The render scale in use (see RenderConfig), and a new one (the upper bound under dynamic
    /// resolution).
    float render_scale() const { return scale_; }
    void set_render_scale(float scale);
    /// Switches dynamic resolution on (a frame-time target in milliseconds) or off (0).
    void set_frame_time_target(float ms) { config_.frame_time_target_ms = ms; }
    /// Switches the light-reach split of the opaque draws (see RenderConfig::light_reach).
    void set_light_reach(bool on) { config_.light_reach = on; }
    /// When the first frame was presented (swapped to the window, or finished offscreen); empty
    /// before that.
    std::optional<std::chrono::steady_clock::time_point> first_present() const { return first_present_; }

    // Called by the components as they become live or stop being live.
    void attach(Camera& c);
    void detach(Camera& c);
    void attach(Light& l);
    void detach(Light& l);
    void attach(MeshRenderer& r);
    void detach(MeshRenderer& r);
    void attach(VisibilityCell& c);
    void detach(VisibilityCell& c);
    void attach(VisibilityPortal& p);
    void detach(VisibilityPortal& p);
    const std::vector<MeshRenderer*>& renderers() const { return renderers_; }
    const std::vector<Light*>& lights() const { return lights_; }

    void poll_input(World& world) override;
    void render(World& world) override;
    void end_frame(World& world) override;
    void scene_unloading(World& world, Scene& scene) override;
    bool prepare_scene(World& world, Scene& staged, const std::function<bool()>& pause) override;
    void scene_dropped(World& world, Scene& staged) override;
    void scene_loaded(World& world, Scene& scene) override;
    void shutdown(World& world) override;

    /// The GL side; defined in renderer_gl.cpp.
    struct Gpu;

private:
    /// Dynamic resolution: moves the render scale after a frame of `frame_ms`.
    void adapt_scale(double frame_ms);
    /// Uploads (and keeps) the gathered renderers' meshes and their materials' and the sky's textures.
    void prepare_uploads(World& world, const RenderSettings& settings);
    /// Quit, fullscreen (F11, Alt+Enter) and screenshot (F12) from one SDL event of the window.
    void window_event(const SDL_Event& e);

    World& world_;
    RenderConfig config_;
    RenderSettings settings_;
    float display_brightness_ = 1;
    int width_, height_;
    std::unique_ptr<Gpu> gpu_;
    std::unique_ptr<FramePlanner> planner_;
    /// Of each loaded scene, the meshes and textures it can draw (by uid), kept uploaded while
    /// the scene is loaded, however long they are out of sight or switched off.
    struct Kept {
        std::vector<std::uint64_t> meshes, textures;
    };
    std::vector<std::pair<const Scene*, Kept>> kept_;
    void keep_uploads();
    /// Gathers the scene's renderers and lights, switched on or not (with the running scene's
    /// live ones when `with_live`), uploads and keeps their data.
    void gather_scene(World& world, const Scene& scene, const RenderSettings& settings, bool with_live);
    /// A staged scene's warm-up, drawn a piece at a time before the scene is let in. What it drew
    /// is left out of the warm-up when the scene becomes the running one.
    struct Staging {
        const Scene* scene = nullptr;
        RenderSettings settings;
        std::unique_ptr<ViewPlan> plan;
        std::size_t next = 0;      // the next of the plan's draws (opaque, then transparent)
        bool passes_drawn = false; // the shadow and sky passes
    };
    std::vector<Staging> staging_;
    std::set<std::tuple<std::uint32_t, const Material*, int>> warmed_;  // drawn by a staging, for the scene let in next
    std::unique_ptr<ViewPlan> plan_;
    bool in_frame_ = false;  // the planner holds this frame's renderers and lights
    bool lost_ = false;      // the context was lost: nothing more is drawn
    std::vector<Camera*> cameras_;
    std::vector<Light*> lights_;
    std::vector<MeshRenderer*> renderers_;
    std::vector<VisibilityCell*> cells_;
    std::vector<VisibilityPortal*> portals_;
    std::vector<std::pair<int, std::function<void(int, int)>>> overlays_;
    int next_overlay_ = 1;
    std::function<void(Renderer&)> view_pass_;
    FrameStats stats_;
    bool screenshot_requested_ = false;
    bool toggle_fullscreen_ = false;
    int windowed_w_ = 0, windowed_h_ = 0;  // the window's size before it went fullscreen
    bool pumped_elsewhere_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int screenshot_count_ = 0;
    std::optional<std::chrono::steady_clock::time_point> first_present_;
    float scale_ = 1;
    // Dynamic resolution: the frame time, smoothed, and frames since the scale last moved.
    std::optional<std::chrono::steady_clock::time_point> last_present_;
    double smoothed_ms_ = 0;
    int frames_at_scale_ = 0;
};

}  // namespace dh
