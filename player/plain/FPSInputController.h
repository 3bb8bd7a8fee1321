#pragma once
// Walking input for the character motor: every frame it shapes the two movement axes into a move
// direction, turns it into world space by the player's rotation and hands it with the jump button
// to the CharacterMotor beside it.

#include "platform/physics/character_motor.h"
#include "platform/scene/behaviour.h"

namespace dh::player::plain {

struct FPSInputController : Behaviour {
    void on_create() override;
    void on_frame() override;

private:
    Ref<CharacterMotor> motor_;
};

}  // namespace dh::player::plain
