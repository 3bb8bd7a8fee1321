/*
 * Draws a world's frames from the cameras, lights, mesh renderers, cells and portals that attach
 * themselves here. Within a frame, poll_input settles the window size, render gathers the lists,
 * has the planner turn each view into a ViewPlan and the Gpu draw it, and end_frame presents the
 * result. A second path warms up scenes: prepare_scene works in pieces while a scene is staged,
 * and scene_loaded does what is left. Without a Gpu, or once its context is lost, drawing() is
 * false and the drawing methods return early.
 */
#include "platform/render/renderer.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include <stb/stb_image_write.h>

#include "platform/render/camera.h"
#include "platform/render/environment.h"
#include "platform/render/frame_plan.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_gpu.h"
#include "platform/scene/object.h"
#include "platform/scene/scene.h"
#include "platform/scene/world.h"

#include "platform/input/sdl_input.h"

namespace dh {

// Pixels lie row by row, four bytes each: in an image 10 wide, (3, 2) starts at byte (2 * 10 + 3)
// * 4 = 92. Both coordinates must be inside the image.
std::array<std::uint8_t, 4> Image::at(int x, int y) const {
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

Renderer::Renderer(World& world, RenderConfig config)
    : world_(world),
      config_(std::move(config)),
      width_(config_.width),
      height_(config_.height),
      planner_(std::make_unique<FramePlanner>()),
      plan_(std::make_unique<ViewPlan>()) {
    // Goes through the setter so that the configured value is clamped and the current scale starts
    // at it.
    set_render_scale(config_.render_scale);
    // Leaves gpu_ null, which is what makes drawing() false for a renderer that keeps scene state
    // alone.
    if (!config_.draw) return;
    std::unique_ptr<gl::Context> ctx;
    if (config_.window) ctx = gl::take_pending();
    if (!ctx) ctx = gl::open_context("Dreadhouse", width_, height_, config_.window, config_.gles || gl::gles_wanted());
    // The drawable size is in pixels and can differ from the window size asked for on high-density
    // displays.
    if (ctx->visible) SDL_GL_GetDrawableSize(ctx->window, &width_, &height_);
    if (ctx->gles && !config_.gles && !gl::gles_wanted())
        world_.log().info("render: OpenGL 3.3 core is not available here; drawing with OpenGL ES 3.0");
    gpu_ = Gpu::create(std::move(ctx));
    world_.app().set_screen_size(width_, height_);
    // The input devices own SDL's event pump when they are installed; the window listens in.
    if (config_.window) {
        // Looked up once, here, so the input devices must be in the world before the renderer for
        // this branch to be taken.
        if (InputDevices* in = world_.subsystem<InputDevices>()) {
            pumped_elsewhere_ = true;
            // The listener can outlive the renderer. The weak pointer expires with alive_, so it
            // is tested before `this` is used.
            in->add_event_listener([alive = std::weak_ptr<bool>(alive_), this](const SDL_Event& e) {
                if (!alive.expired()) window_event(e);
            });
        }
    }
}

// Defined here because deleting gpu_ needs Gpu as a complete type.
Renderer::~Renderer() = default;

Renderer* Renderer::of(World& world) { return world.subsystem<Renderer>(); }

bool Renderer::drawing() const { return gpu_ != nullptr && !lost_; }

void Renderer::context_lost(const std::string& why) {
    // Only the first report counts, so the error is logged and the quit requested once.
    if (lost_) return;
    lost_ = true;
    world_.log().error("render: the GPU context was lost (" + why + "); the game ends");
    world_.app().quit_failing(kExitNoGraphics);
}

bool Renderer::gles() const { return gpu_ && gpu_->context().gles; }

// The first attached camera with the tag wins; without one, the first attached camera serves, and
// the result is null when there are none.
Camera* Renderer::main_camera() const {
    for (Camera* c : cameras_)
        if (c->object().tag() == "MainCamera") return c;
    return cameras_.empty() ? nullptr : cameras_.front();
}

RenderView Renderer::camera_view(const Camera& camera) const {
    RenderView v;
    const Placement& p = camera.object().placement();
    v.position = p.position();
    v.rotation = p.rotation();
    v.fov = camera.fov;
    // An aspect of zero or less means that of the frame, e.g. 1920 / 1080 = 1.78. The height is
    // taken as at least 1 to avoid dividing by zero.
    v.aspect = camera.aspect > 0 ? camera.aspect : static_cast<float>(width_) / static_cast<float>(std::max(height_, 1));
    v.near = camera.near;
    v.far = camera.far;
    v.clear_sky = camera.clear == CameraClear::Sky;
    v.background = camera.background;
    return v;
}

// The returned id is the one just stored, as the counter moves on afterwards; ids are not reused
// on removal. Passes run in the order they were added.
int Renderer::add_overlay_pass(std::function<void(int, int)> pass) {
    overlays_.emplace_back(next_overlay_, std::move(pass));
    return next_overlay_++;
}

void Renderer::remove_overlay_pass(int id) {
    std::erase_if(overlays_, [id](const auto& o) { return o.first == id; });
}

// The returned plan is the shared plan_, overwritten by the next call. Inside a frame the lists
// gathered by render are reused; outside one they are gathered afresh, since objects may have come
// or gone.
const ViewPlan& Renderer::plan_view(const RenderView& view) {
    if (!in_frame_) planner_->gather(renderers_, lights_, cells_, portals_);
    planner_->set_light_reach(config_.light_reach);
    planner_->plan(view, width_, height_, settings_, *plan_);
    return *plan_;
}

void Renderer::draw_view(const RenderView& view) {
    if (!drawing()) return;
    gpu_->draw_view(plan_view(view), settings_, display_brightness_, world_.log(), stats_);
}

// Outside a frame, or when not drawing, the views still run but `resolve` is not called, as there
// is no separate target to hand it.
void Renderer::draw_views_apart(const std::function<void()>& views,
                                const std::function<void(const ViewsImage&)>& resolve) {
    if (!drawing() || !in_frame_) return views();
    gpu_->begin_own_views();
    views();
    resolve(gpu_->resolve_own_views());
}

Image Renderer::read_frame() { return drawing() ? gpu_->read_frame() : Image{}; }

bool Renderer::save_screenshot(const std::filesystem::path& file) {
    Image img = read_frame();
    if (img.rgba.empty()) {
        world_.log().error("screenshot " + file.string() + ": nothing has been drawn");
        return false;
    }
    // A failure to make the directory is not reported by itself; it shows up as the failed write
    // below.
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (!stbi_write_png(file.string().c_str(), img.width, img.height, 4, img.rgba.data(), img.width * 4)) {
        world_.log().error("screenshot " + file.string() + ": cannot be written");
        return false;
    }
    world_.log().info("screenshot written to " + file.string());
    return true;
}

namespace {
// A second attach of the same object changes nothing, and the order of first attachment is kept,
// which main_camera relies on.
template <class T>
void add_unique(std::vector<T*>& list, T* p) {
    if (std::find(list.begin(), list.end(), p) == list.end()) list.push_back(p);
}
template <class T>
void remove_one(std::vector<T*>& list, T* p) {
    auto it = std::find(list.begin(), list.end(), p);
    if (it != list.end()) list.erase(it);
}
}  // namespace

void Renderer::attach(Camera& c) { add_unique(cameras_, &c); }
void Renderer::detach(Camera& c) { remove_one(cameras_, &c); }
void Renderer::attach(Light& l) { add_unique(lights_, &l); }
void Renderer::detach(Light& l) { remove_one(lights_, &l); }
// Appended without the duplicate search of the other lists, so a renderer must attach once per
// detach; detach removes a single entry.
void Renderer::attach(MeshRenderer& r) { renderers_.push_back(&r); }
void Renderer::attach(VisibilityCell& c) { add_unique(cells_, &c); }
void Renderer::detach(VisibilityCell& c) { remove_one(cells_, &c); }
void Renderer::attach(VisibilityPortal& p) { add_unique(portals_, &p); }
void Renderer::detach(VisibilityPortal& p) { remove_one(portals_, &p); }
void Renderer::detach(MeshRenderer& r) {
    // Renderers leave in bulk when a scene unloads; search from the back, where the newest are.
    auto it = std::find(renderers_.rbegin(), renderers_.rend(), &r);
    // A reverse iterator's base() is one past its element, hence the step: for a match at index 1,
    // it.base() is index 2 and next(it).base() is index 1.
    if (it != renderers_.rend()) renderers_.erase(std::next(it).base());
}

void Renderer::poll_input(World& world) {
    if (!gpu_ || !gpu_->context().visible) return;
    SDL_Window* window = gpu_->context().window;
    // Without the input devices, the window pumps SDL's events for itself.
    SDL_Event e;
    while (!pumped_elsewhere_ && SDL_PollEvent(&e)) window_event(e);
    // Handled after the events, which merely set the flag; several presses before one poll make a
    // single switch.
    if (toggle_fullscreen_) {
        toggle_fullscreen_ = false;
        const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        // Remembered before going full screen, for the way back. It stays unset if the window was
        // never seen windowed, hence the check below.
        if (!full) SDL_GetWindowSize(window, &windowed_w_, &windowed_h_);
        SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        // Without a window manager nothing gives the window its old size back.
        if (full && windowed_w_ > 0) SDL_SetWindowSize(window, windowed_w_, windowed_h_);
    }
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    // A zero size is ignored, so the last usable size stays in force. A new one reaches the frame
    // target at the next begin_frame.
    if (w > 0 && h > 0 && (w != width_ || h != height_)) {
        width_ = w;
        height_ = h;
    }
    world.app().set_screen_size(width_, height_);
}

// Called from poll_input or from the input devices' listener. The keys only set flags: end_frame
// takes the screenshot, once a frame is drawn, and poll_input makes the switch.
void Renderer::window_event(const SDL_Event& e) {
    // The window's own keys, read from the events so that a tap within one frame counts and the
    // modifiers are those held at the key's press.
    if (e.type == SDL_QUIT) world_.app().quit();
    // Repeats are dropped, or holding F11 would go on toggling.
    if (e.type != SDL_KEYDOWN || e.key.repeat) return;
    const SDL_Keycode k = e.key.keysym.sym;
    if (k == SDLK_F12) screenshot_requested_ = true;
    if (k == SDLK_F11 || ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT))) toggle_fullscreen_ = true;
}

void Renderer::render(World& world) {
    // Cleared before the drawing check; this also ends the count of warm-up draws made since the
    // previous render.
    stats_ = {};
    if (!drawing()) return;
    gpu_->begin_frame(width_, height_, scale_);
    // The renderers and lights are gathered once for every view of the frame. Meshes and
    // textures out of view are uploaded (and kept) too, so that turning round does not upload them.
    planner_->gather(renderers_, lights_, cells_, portals_);
    prepare_uploads(world, settings_);
    // While set, plan_view skips its own gathering and draw_views_apart may use a separate target.
    in_frame_ = true;
    // An installed view pass takes the place of the main camera. With neither, the frame shows
    // just its clear.
    if (view_pass_) {
        view_pass_(*this);
    } else if (Camera* cam = main_camera()) {
        draw_view(camera_view(*cam));
    }
    in_frame_ = false;
    gpu_->end_views();
    stats_.first_uses = gpu_->take_first_uses();
    // Overlays come after end_views, so they draw at full frame size even when the views were
    // scaled down.
    if (!overlays_.empty()) {
        gpu_->begin_overlays();
        for (std::size_t i = 0; i < overlays_.size(); ++i) {
            // A pass that throws is logged, and the passes after it still run.
            try {
                overlays_[i].second(width_, height_);
            } catch (const std::exception& e) {
                world.log().error(std::string("overlay pass: ") + e.what());
            }
        }
        // Bound again so that state left by the last pass does not carry over into reading or
        // presenting the frame.
        gpu_->begin_overlays();
    }
}

void Renderer::end_frame(World& /*world*/) {
    if (!drawing()) return;
    // The frame is read before present swaps it to the window.
    if (screenshot_requested_) {
        screenshot_requested_ = false;
        char stamp[32];
        std::time_t now = std::time(nullptr);
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
        // The running count keeps two shots within the same second from sharing a name.
        save_screenshot(std::string("dreadhouse-") + stamp + "-" + std::to_string(++screenshot_count_) + ".png");
    }
    gpu_->present(config_.finish_frames);
    if (std::string why = gl::lost_reason(gpu_->context()); !why.empty()) return context_lost(why);
    const auto now = std::chrono::steady_clock::now();
    if (!first_present_) first_present_ = now;
    // The time is measured from one present to the next, so the first frame has none. A target of
    // zero turns the adapting off.
    if (config_.frame_time_target_ms > 0 && last_present_)
        adapt_scale(std::chrono::duration<double, std::milli>(now - *last_present_).count());
    last_present_ = now;
}

// Sets both the current scale and the ceiling adapt_scale may climb back to, and starts its
// averaging anew.
void Renderer::set_render_scale(float scale) {
    config_.render_scale = std::clamp(scale, 0.25f, 1.0f);
    scale_ = config_.render_scale;
    frames_at_scale_ = 0;
}

void Renderer::adapt_scale(double frame_ms) {
    // A running average in which the newest frame weighs a tenth: 16 ms followed by 26 ms gives
    // 17. It restarts after each change, so times at the old scale do not count.
    smoothed_ms_ = frames_at_scale_ == 0 ? frame_ms : smoothed_ms_ * 0.9 + frame_ms * 0.1;
    // Steps of a tenth, at most one every half second at 60 frames a second, so that the
    // frame target is not made again every frame and the picture does not pump.
    if (++frames_at_scale_ < 30) return;
    const double target = config_.frame_time_target_ms;
    // The scale may fall to half the configured one but not below 0.25: 1.0 gives 0.5, and 0.4
    // gives 0.25.
    const float floor = std::max(0.25f, config_.render_scale * 0.5f);
    float next = scale_;
    // With a target of 16 ms, an average above 16.8 lowers the scale and one below 12 raises it.
    // The gap between keeps it from swinging back and forth.
    if (smoothed_ms_ > target * 1.05) next = std::max(floor, scale_ - 0.1f);
    else if (smoothed_ms_ < target * 0.75) next = std::min(config_.render_scale, scale_ + 0.1f);
    if (next != scale_) {
        scale_ = next;
        frames_at_scale_ = 0;
    }
}

void Renderer::scene_unloading(World& /*world*/, Scene& scene) {
    settings_ = RenderSettings{};
    std::erase_if(kept_, [&](const auto& k) { return k.first == &scene; });
    keep_uploads();
}

namespace {

/// The renderers and lights of `objects` and their children, switched on or not.
void collect(const std::vector<std::unique_ptr<SceneObject>>& objects, std::vector<MeshRenderer*>& renderers,
             std::vector<Light*>& lights) {
    // The lists may already hold live objects, so each find is checked against them first;
    // otherwise it would be gathered twice.
    for (const auto& o : objects) {
        for (const auto& c : o->components()) {
            if (auto* r = dynamic_cast<MeshRenderer*>(c.get());
                r && std::find(renderers.begin(), renderers.end(), r) == renderers.end()) {
                r->MeshRenderer::on_create();  // takes up its scene-set material, as reading it does
                renderers.push_back(r);
            }
            if (auto* l = dynamic_cast<Light*>(c.get()); l && std::find(lights.begin(), lights.end(), l) == lights.end())
                lights.push_back(l);
        }
        collect(o->children(), renderers, lights);
    }
}

}  // namespace

// Hands over the lists of all scenes still in kept_. An upload shared by two scenes therefore
// stays kept until both are gone.
void Renderer::keep_uploads() {
    if (!gpu_) return;
    std::vector<std::uint64_t> meshes, textures;
    for (const auto& [scene, k] : kept_) {
        meshes.insert(meshes.end(), k.meshes.begin(), k.meshes.end());
        textures.insert(textures.end(), k.textures.begin(), k.textures.end());
    }
    gpu_->keep(std::move(meshes), std::move(textures));
}

namespace {

/// The render settings a scene will have once it runs: those of its last live environment.
void staged_settings(const std::vector<std::unique_ptr<SceneObject>>& objects, RenderSettings& out) {
    for (const auto& o : objects) {
        // An inactive object hides its children too. Later finds overwrite earlier ones, and with
        // no environment `out` keeps its defaults.
        if (!o->active_self()) continue;
        for (const auto& c : o->components())
            if (auto* e = dynamic_cast<Environment*>(c.get()); e && e->enabled()) out = e->settings();
        staged_settings(o->children(), out);
    }
}

std::tuple<std::uint32_t, const Material*, int> warm_key(const PlannedDraw& d) {
    // Bit 1 stands for tangents and bit 2 for colours, so a mesh with both gives 3. Meshes alike
    // in these share a key when variant and material match.
    const int layout = (d.mesh->tangents().empty() ? 0 : 1) | (d.mesh->colors().empty() ? 0 : 2);
    return {d.variant.key(), d.material, layout};
}

}  // namespace

// Meant to be called again until it returns true. Each call draws until `pause` says stop, and the
// Staging entry remembers where to go on.
bool Renderer::prepare_scene(World& world, Scene& staged, const std::function<bool()>& pause) {
    if (!drawing()) return true;
    auto it = std::find_if(staging_.begin(), staging_.end(), [&](const Staging& s) { return s.scene == &staged; });
    if (it == staging_.end()) {
        // Planned at once: the scene's uploads and the list of what to warm up.
        Staging s;
        s.scene = &staged;
        staged_settings(staged.roots(), s.settings);
        gather_scene(world, staged, s.settings, false);
        s.plan = std::make_unique<ViewPlan>();
        planner_->plan_warm_up(s.settings, *s.plan);
        staging_.push_back(std::move(s));
        // push_back may move the storage, so the iterator is taken anew.
        it = staging_.end() - 1;
        // The result is dropped so that uploads made while staging do not count as first uses in
        // the next frame's statistics.
        gpu_->take_first_uses();
    }
    Staging& s = *it;
    const ViewPlan& plan = *s.plan;
    const std::size_t total = plan.opaque.size() + plan.transparent.size();
    // A draw at a time (the first one with the shadow and sky passes), and at least one each time.
    ViewPlan piece;
    do {
        // The second condition lets a scene without draws still go round once for its shadow and
        // sky passes.
        if (s.next >= total && s.passes_drawn) break;
        piece = ViewPlan{};
        piece.width = piece.height = 1;
        piece.lights = plan.lights;
        if (!s.passes_drawn) {
            piece.shadow = plan.shadow;
            piece.sky = plan.sky;
        }
        if (s.next < total) {
            const bool opaque = s.next < plan.opaque.size();
            // The index runs through the opaque draws, then the transparent ones: with 5 opaque
            // draws, 6 means transparent[1].
            const PlannedDraw& d = opaque ? plan.opaque[s.next] : plan.transparent[s.next - plan.opaque.size()];
            (opaque ? piece.opaque : piece.transparent).push_back(d);
            // Recorded so that scene_loaded can leave this draw out.
            warmed_.insert(warm_key(d));
            ++s.next;
            ++stats_.warm_up_draws;
        }
        gpu_->warm_up(piece, s.settings, width_, height_, scale_, world.log());
        s.passes_drawn = true;
    } while (!pause());
    gpu_->take_first_uses();
    return s.next >= total;
}

// Gives up a staged scene: its unfinished plan goes, and its uploads lose their hold.
void Renderer::scene_dropped(World& /*world*/, Scene& staged) {
    std::erase_if(staging_, [&](const Staging& s) { return s.scene == &staged; });
    std::erase_if(kept_, [&](const auto& k) { return k.first == &staged; });
    keep_uploads();
}

void Renderer::scene_loaded(World& world, Scene& scene) {
    if (!drawing()) return;
    // Compile, upload now, while the scene loads, rather than at first sight during play; what
    // the load's preparation drew already is left out.
    auto it = std::find_if(staging_.begin(), staging_.end(), [&](const Staging& s) { return s.scene == &scene; });
    // This and `passes` are worked out before the entry is erased, which invalidates the iterator.
    const bool staged = it != staging_.end();
    // The shadow and sky passes were warmed up only as the staging guessed the sky.
    const bool passes = staged && it->passes_drawn && it->settings.sky == settings_.sky;
    if (staged) staging_.erase(it);
    // Gathers again with the live renderers and the settings now in force, as both may differ from
    // what the staging saw.
    gather_scene(world, scene, settings_, true);
    ViewPlan warm;
    planner_->plan_warm_up(settings_, warm);
    if (staged) {
        auto done = [&](const PlannedDraw& d) { return warmed_.count(warm_key(d)) > 0; };
        std::erase_if(warm.opaque, done);
        std::erase_if(warm.transparent, done);
        if (passes) {
            warm.shadow.casters.clear();
            warm.sky = false;
        }
    }
    // A scene that was not staged is warmed up whatever its plan holds; a staged one only if
    // something is left over.
    if (!staged || !warm.opaque.empty() || !warm.transparent.empty() || !warm.shadow.casters.empty() || warm.sky)
        gpu_->warm_up(warm, settings_, width_, height_, scale_, world.log());
    stats_.warm_up_draws += static_cast<int>(warm.opaque.size() + warm.transparent.size());
    gpu_->take_first_uses();
    // The keys hold plain material pointers, which could come to name another material later, so
    // the set is emptied once no scene is being staged.
    if (staging_.empty()) warmed_.clear();
}

// Leaves the planner holding what was gathered, which both callers then use for plan_warm_up.
void Renderer::gather_scene(World& world, const Scene& scene, const RenderSettings& settings, bool with_live) {
    // What draws now and what the scene can switch on later (an object shown by an event, the
    // flashlight turned on), uploaded and kept so while the scene is loaded.
    std::vector<MeshRenderer*> renderers;
    std::vector<Light*> lights;
    if (with_live) {
        renderers = renderers_;
        lights = lights_;
    }
    collect(scene.roots(), renderers, lights);
    planner_->gather(renderers, lights);
    prepare_uploads(world, settings);
    Kept kept;
    planner_->for_each_mesh([&](const Mesh& m) { kept.meshes.push_back(m.uid()); });
    auto keep_textures = [&](const Material& m) {
        for (const auto& [name, slot] : m.textures())
            if (slot.texture) kept.textures.push_back(slot.texture->uid());
    };
    planner_->for_each_material(keep_textures);
    // The sky material belongs to the settings, not to a renderer, so for_each_material is not
    // relied on for it.
    if (settings.sky) keep_textures(*settings.sky);
    // A staged scene comes through here twice, in prepare_scene and scene_loaded; the newer list
    // replaces the older.
    std::erase_if(kept_, [&](const auto& k) { return k.first == &scene; });
    kept_.emplace_back(&scene, std::move(kept));
    keep_uploads();
}

// Run by render each frame as well as at loading, which renews the hold on uploads that are out of
// view.
void Renderer::prepare_uploads(World& world, const RenderSettings& settings) {
    planner_->for_each_mesh([&](const Mesh& m) { gpu_->prepare(m, world.log()); });
    auto textures = [&](const Material& m) {
        for (const auto& [name, slot] : m.textures())
            if (slot.texture) gpu_->prepare(*slot.texture);
    };
    planner_->for_each_material(textures);
    if (settings.sky) textures(*settings.sky);
}

void Renderer::shutdown(World& /*world*/) {
    // Skipped after a lost context, when there is no frame left to read.
    if (drawing() && !config_.screenshot.empty()) save_screenshot(config_.screenshot);
}

}  // namespace dh
