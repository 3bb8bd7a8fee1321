/*
 * Starts the step sound from the body's full velocity, vertical part included; the countdown
 * starts at 1, which delays the first step.
 */
#include "player/footsteps_simple.h"

namespace dh::player {

void footsteps::on_first_frame() { controller_ = object().get<CharacterBody>(); }

void footsteps::on_frame() {
    if (glm::length(controller_->velocity()) > 0.2f && !a->is_playing() && footstepTime_ <= 0) {
        a->play();
        footstepTime_ = 1;
    }
    footstepTime_ = footstepTime_ - time().fixed_delta();
}

}  // namespace dh::player
