/*
 * Walks either by the movement axes or by a held flag, as `movement` selects, then shapes the
 * direction, turns it by the player's rotation and hands it to the motor with the jump button.
 * `downer` and `upder` set and clear the flag, which has an effect only while `movement` is 1.
 */
#include "player/touch/FPSInputController.h"

#include <algorithm>

namespace dh::player::touch {

void FPSInputController::on_create() { motor_ = object().get<CharacterMotor>(); }

void FPSInputController::on_frame() {
    switch (movement) {
        case 0:
            directionVector = Vec3(input().axis(Axis::Horizontal), 0, input().axis(Axis::Vertical));
            break;
        case 1:
            // With the flag at 1 this is full forward, (0, 0, 1), which the shaping below leaves
            // unchanged; at 0 the player stands.
            directionVector = Vec3(0, 0, static_cast<float>(std::min(status(), 1)));
            break;
        default:
            break;
    }
    if (glm::dot(directionVector, directionVector) >= 1e-10f) {
        // Length L becomes min(1, L)²: small deflections walk slower, diagonals are cut to 1.
        float length = glm::length(directionVector);
        float shaped = std::min(1.0f, length);
        shaped = shaped * shaped;
        directionVector = directionVector / length * shaped;
    }
    motor_->input_move = object().placement().rotation() * directionVector;
    motor_->input_jump = input().button(Button::Jump);
}

void FPSInputController::downer() {
    follow = 1;
    log().info("avanza");
}

void FPSInputController::upder() { follow = 0; }

int FPSInputController::status() { return follow; }

}  // namespace dh::player::touch
