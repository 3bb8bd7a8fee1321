#include "player/standard/FPSInputController.h"

#include <algorithm>

namespace dh::player::standard {

void FPSInputController::on_create() { motor_ = object().get<CharacterMotor>(); }

void FPSInputController::on_frame() {
    Vec3 direction(input().axis(Axis::Horizontal), 0, input().axis(Axis::Vertical));
    if (glm::dot(direction, direction) >= 1e-10f) {
        // Length L becomes min(1, L)²: small deflections walk slower, diagonals are cut to 1.
        float length = glm::length(direction);
        float shaped = std::min(1.0f, length);
        shaped = shaped * shaped;
        direction = direction / length * shaped;
    }
    motor_->input_move = object().placement().rotation() * direction;
    motor_->input_jump = input().button(Button::Jump);
}

}  // namespace dh::player::standard
