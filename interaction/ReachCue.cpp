/*
 * Sets the dot's colour and size from the reach flag once per frame, after checking the viewer and
 * the game state.
 */
#include "interaction/ReachCue.h"

#include "core/GameGlobals.h"
#include "platform/render/vr/stereo_viewer.h"

namespace dh::interaction {

void ReachCue::on_late_frame() {
    ScreenImage& image = *dot;
    const core::MainGameState state = core::GameGlobals::of(world()).mainGameState;
    if (StereoViewer::active(world()) || state == core::MainGameState::GAME_OVER || state == core::MainGameState::END ||
        state == core::MainGameState::PAUSE) {
        // Zero alpha hides the dot; the next visible frame rewrites the whole colour, restoring
        // it.
        image.color.a = 0;
        return;
    }
    const bool reach = detection->InReach;
    image.color = reach ? lit : idle;
    image.size = Vec2(reach ? lit_size : idle_size);
}

}  // namespace dh::interaction
