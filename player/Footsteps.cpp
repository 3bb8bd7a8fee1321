/*
 * Runs a delay down while the body is grounded and, once it is spent and the player is moving,
 * plays a random source from the current foot's pair and swaps feet.
 */
#include "player/Footsteps.h"

#include "core/GameGlobals.h"

namespace dh::player {

using core::GameGlobals;

void Footsteps::on_first_frame() {
    delay_ = 0.35f;
    footside_ = false;
    characterController_ = object().get<CharacterBody>();
    footsteps_ = GameGlobals::of(world()).sounds->child("footsteps")->get_all<AudioSource>();
}

void Footsteps::on_frame() {
    if (GameGlobals::of(world()).playerDisabled) return;
    if (!characterController_->grounded()) {
        // Clearing the delay in the air lets a moving player's landing sound a step at once.
        delay_ = 0;
        return;
    }
    if (glm::length(GameGlobals::of(world()).playerCharacterController->velocity()) > 0.2f && delay_ <= 0) {
        delay_ = 0.55f;
        int r = footside_ ? random().range(0, 2) : random().range(2, 4);
        footsteps_[static_cast<std::size_t>(r)]->play();
        footside_ = !footside_;
    }
    // This also runs while standing still, so the first step after a rest is not held back.
    delay_ = delay_ - time().delta();
}

}  // namespace dh::player
