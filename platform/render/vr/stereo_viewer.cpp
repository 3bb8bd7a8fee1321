/*
 * Draws the main camera twice, side by side, and turns the view with the head. Switching a viewer
 * on adds it to a per-world list, and claim_view() hands the renderer a pass that calls
 * draw_eyes() on the newest one; switching it off removes it and gives the pass to the one before.
 * on_frame() feeds sensor or mouse input to the tracker, whose orientation reaches the picture
 * through the head object or, without one, through eye_views().
 */
#include "platform/render/vr/stereo_viewer.h"

#include <algorithm>
#include <vector>

#include <SDL.h>

#include "platform/render/camera.h"
#include "platform/render/ui/ui_system.h"
#include "platform/render/vr/lens_warp.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"

namespace dh {

namespace {

/// A world's live viewers, in the order they were switched on.
struct LiveViewers {
    // Not owned: on_disable() takes a viewer out again.
    std::vector<StereoViewer*> list;
};

std::vector<StereoViewer*>& live_viewers(World& world) { return world.state<LiveViewers>().list; }

// Follows display 0. Both portrait ways up count as one, and an unknown orientation is taken as
// landscape with the right side up.
DeviceOrientation display_orientation() {
    switch (SDL_GetDisplayOrientation(0)) {
        case SDL_ORIENTATION_PORTRAIT:
        case SDL_ORIENTATION_PORTRAIT_FLIPPED: return DeviceOrientation::Portrait;
        case SDL_ORIENTATION_LANDSCAPE_FLIPPED: return DeviceOrientation::LandscapeLeftSideUp;
        default: return DeviceOrientation::LandscapeRightSideUp;
    }
}

}  // namespace

// Defined here, as is the destructor, because the unique_ptr member needs the complete LensWarp,
// which the header only declares.
StereoViewer::StereoViewer() = default;

StereoViewer::~StereoViewer() { close_sensors(); }

StereoViewer* StereoViewer::active(World& world) {
    const auto& list = live_viewers(world);
    return list.empty() ? nullptr : list.back();
}

std::array<RenderView, 2> StereoViewer::eye_views(const RenderView& centre, int width, int height) const {
    // With a head object, on_frame() has already turned the pivot that holds the camera; applying
    // the tracker here as well would turn the view twice.
    const Quat rotation = head ? centre.rotation : centre.rotation * tracker_.orientation();
    const Vec3 right = rotation * kRight;
    std::array<RenderView, 2> eyes{centre, centre};
    const int half = width / 2;
    for (int i = 0; i < 2; ++i) {
        RenderView& v = eyes[static_cast<std::size_t>(i)];
        v.rotation = rotation;
        // Moves each eye half the separation along the turned right axis: 0.064 gives -0.032 for
        // the left and +0.032 for the right.
        v.position = centre.position + right * (eye_separation * (i == 0 ? -0.5f : 0.5f));
        v.x = i == 0 ? 0 : half;
        v.y = 0;
        // The right eye takes the odd column: a width of 1281 splits into 640 and 641.
        v.width = i == 0 ? half : width - half;
        v.height = height;
        v.aspect = static_cast<float>(v.width) / static_cast<float>(std::max(height, 1));
    }
    return eyes;
}

void StereoViewer::recentre() { tracker_.recentre(); }

// The pass captures a plain pointer to the top viewer, so this must run after every change to the
// list. The UI is told that the views draw the debug lines, because draw_eyes() does so once per
// eye.
void StereoViewer::claim_view(World& world) {
    Renderer* r = Renderer::of(world);
    if (!r) return;
    StereoViewer* top = active(world);
    if (UiSystem* ui = UiSystem::find(world)) ui->set_views_draw_debug_lines(top != nullptr);
    if (top) r->set_view_pass([top](Renderer& renderer) { top->draw_eyes(renderer); });
    else r->set_view_pass({});
}

void StereoViewer::on_enable() {
    auto& list = live_viewers(world());
    // A second entry would survive as a stale pointer's twin in the order, so a viewer already
    // listed keeps its place.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
    tracker_.reset();
    if (sensors) open_sensors();
    claim_view(world());
    Trace& trace = world().trace();
    if (trace.enabled()) trace.emit("stereo", {{"object", object().path()}, {"on", true}});
}

void StereoViewer::on_disable() {
    // Must come before claim_view(), which would otherwise install this viewer again.
    std::erase(live_viewers(world()), this);
    close_sensors();
    claim_view(world());
    Trace& trace = world().trace();
    if (trace.enabled()) trace.emit("stereo", {{"object", object().path()}, {"on", false}});
}

void StereoViewer::on_fields_changed() {
    // Safe to repeat when other fields change: opening returns early if the gyroscope is open, and
    // closing does nothing when nothing is.
    if (sensors) open_sensors();
    else close_sensors();
}

void StereoViewer::open_sensors() {
    if (gyro_) return;
    if (!SDL_WasInit(SDL_INIT_SENSOR)) {
        if (SDL_InitSubSystem(SDL_INIT_SENSOR) != 0) return;
        // Remembers that this viewer started the subsystem, so that close_sensors() does not shut
        // down one that was already running.
        sdl_sensors_ = true;
    }
    for (int i = 0; i < SDL_NumSensors(); ++i) {
        const SDL_SensorType type = SDL_SensorGetDeviceType(i);
        // Takes the first sensor of each kind that opens and ignores further ones.
        if (type == SDL_SENSOR_GYRO && !gyro_) gyro_ = SDL_SensorOpen(i);
        if (type == SDL_SENSOR_ACCEL && !accel_) accel_ = SDL_SensorOpen(i);
    }
    // Both are needed: the gyroscope turns, the accelerometer keeps the horizon level.
    if (!gyro_ || !accel_) close_sensors();
}

// Closes the devices before their subsystem quits, then clears the fields so that another call has
// no effect.
void StereoViewer::close_sensors() {
    if (gyro_) SDL_SensorClose(static_cast<SDL_Sensor*>(gyro_));
    if (accel_) SDL_SensorClose(static_cast<SDL_Sensor*>(accel_));
    gyro_ = accel_ = nullptr;
    if (sdl_sensors_) SDL_QuitSubSystem(SDL_INIT_SENSOR);
    sdl_sensors_ = false;
}

void StereoViewer::on_frame() {
    Input& in = world().input();
    if (!recentre_key.empty() && in.key_down(recentre_key)) recentre();
    // Unscaled time, because the head turns in real time whatever the game's time scale.
    const float dt = world().time().unscaled_delta();
    if (gyro_) {
        SDL_SensorUpdate();
        float g[3] = {0, 0, 0}, a[3] = {0, 0, 0};
        // If either read fails the step is skipped and the last orientation stands.
        if (SDL_SensorGetData(static_cast<SDL_Sensor*>(gyro_), g, 3) == 0 &&
            SDL_SensorGetData(static_cast<SDL_Sensor*>(accel_), a, 3) == 0)
            tracker_.sensor_step({g[0], g[1], g[2]}, {a[0], a[1], a[2]}, dt, display_orientation());
    } else if (mouse_look) {
        // Reached when no sensors are open. An axis value of 3 at speed 2 turns the head by 6
        // degrees.
        tracker_.mouse_step(in.axis(Axis::MouseX) * mouse_speed, in.axis(Axis::MouseY) * mouse_speed);
    }
    if (SceneObject* h = head.get()) h->placement().set_local_rotation(tracker_.orientation());
}

void StereoViewer::draw_eyes(Renderer& r) {
    Camera* cam = r.main_camera();
    if (!cam) return;
    const int w = r.frame_width(), h = r.frame_height();
    UiSystem* ui = UiSystem::find(world());
    // Run directly when drawing into the frame, or by draw_views_apart() when the eyes get their
    // own target.
    auto eyes = [&] {
        for (const RenderView& eye : eye_views(r.camera_view(*cam), w, h)) {
            r.draw_view(eye);
            if (ui) ui->draw_debug_lines(eye, w, h);
        }
    };
    if (distortion == Vec2(0)) return eyes();
    // Made on first use, inside the render pass, because its constructor already makes GL calls.
    if (!warp_) warp_ = std::make_unique<LensWarp>();
    if (!lens_shortcuts) {
        eyes();
        return warp_->apply_in_place(w, h, distortion);
    }
    r.draw_views_apart(eyes, [&](const ViewsImage& picture) { warp_->draw(picture.texture, w, h, distortion); });
}

}  // namespace dh
