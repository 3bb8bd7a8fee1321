/*
 * Picks a local direction according to the mode, shapes it, and passes it to the motor found on
 * creation. The control's press and release only set a flag, which takes effect at the next frame
 * hook.
 */
#include "player/extended/FPSInputController.h"

#include <algorithm>

#include "player/move_shaping.h"

namespace dh::player::extended {

void FPSInputController::on_create() { motor_ = object().get<CharacterMotor>(); }

void FPSInputController::on_frame() {
    switch (movement) {
        case 0:
            directionVector = Vec3(input().axis(Axis::Horizontal), 0, input().axis(Axis::Vertical));
            break;
        case 1:
            // The flag becomes full forward input or none; values above 1 count as 1.
            directionVector = Vec3(0, 0, static_cast<float>(std::min(status(), 1)));
            break;
        default:
            break;
    }
    directionVector = shape_move_direction(directionVector);
    // directionVector itself stays local, so a kept direction still turns with the player.
    motor_->input_move = object().placement().rotation() * directionVector;
    motor_->input_jump = input().button(Button::Jump);
}

void FPSInputController::downer() {
    follow = 1;
    log().info("avanza");
}

void FPSInputController::upder() { follow = 0; }

int FPSInputController::status() { return follow; }

}  // namespace dh::player::extended
