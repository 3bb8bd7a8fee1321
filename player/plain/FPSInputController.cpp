/*
 * Passes the player's input on to the motor found at creation, so a CharacterMotor has to be on
 * the same object before the first frame.
 */
#include "player/plain/FPSInputController.h"

#include "player/move_shaping.h"

namespace dh::player::plain {

void FPSInputController::on_create() { motor_ = object().get<CharacterMotor>(); }

void FPSInputController::on_frame() {
    Vec3 direction(input().axis(Axis::Horizontal), 0, input().axis(Axis::Vertical));
    direction = shape_move_direction(direction);
    motor_->input_move = object().placement().rotation() * direction;
    motor_->input_jump = input().button(Button::Jump);
}

}  // namespace dh::player::plain
