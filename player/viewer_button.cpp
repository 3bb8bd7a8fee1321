#include "player/viewer_button.h"

#include "core/GameGlobals.h"
#include "platform/render/vr/stereo_viewer.h"

namespace dh::player {

namespace {

bool playing(World& world) { return core::GameGlobals::of(world).mainGameState == core::MainGameState::MAIN; }
bool paused(World& world) { return core::GameGlobals::of(world).mainGameState == core::MainGameState::PAUSE; }

}  // namespace

void viewer_button::press() {
    pressed_ = playing(world());
    walking_ = false;
    pressed_at_ = time().real_time();
    if (paused(world())) on_paused_tap.run(world());
}

void viewer_button::release() {
    const bool tap = pressed_ && !walking_ && playing(world());
    pressed_ = walking_ = false;
    if (tap) on_tap.run(world());
}

void viewer_button::on_frame() {
    if (!pressed_) return;
    if (!playing(world())) {
        pressed_ = walking_ = false;
        return;
    }
    if (!walking_ && time().real_time() - pressed_at_ < hold_seconds) return;
    walking_ = true;
    // Towards where the head looks, level: the main camera, turned by the viewer's head tracking
    // when the viewer turns only the eye views.
    const Placement& camera = *core::GameGlobals::of(world()).mainCameraTransform;
    Quat gaze = camera.rotation();
    if (StereoViewer* viewer = StereoViewer::active(world()); viewer && !viewer->head)
        gaze = gaze * viewer->head_orientation();
    Vec3 ahead = gaze * Vec3(0, 0, 1);
    ahead.y = 0;
    if (glm::length(ahead) < 1e-4f) return;  // looking straight up or down
    motor->input_move = glm::normalize(ahead);
}

}  // namespace dh::player
