/*
 * Turns its object towards the player by a share of the remaining angle each frame.
 */
#include "enemies/AI.h"

namespace dh::enemies {

void AI::on_create() { myTransform = object().placement(); }

void AI::on_first_frame() {
    target = Ref<Placement>(nullptr, "target");
    target = world().find_with_tag("Player")->placement();
}

void AI::on_frame() {
    Quat toward = look_rotation(target->position() - myTransform->position(), kUp);
    // With rotSpeed 3 and a 0.02 s frame the share is 0.06.
    myTransform->set_rotation(slerp(myTransform->rotation(), toward, static_cast<float>(rotSpeed) * time().delta()));
}

}  // namespace dh::enemies
