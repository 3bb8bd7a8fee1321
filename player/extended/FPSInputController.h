#pragma once
// Walking input for the character motor, with an on-screen "walk ahead" control: every frame it
// shapes the movement axes (or the held control) into a move direction, turns it into world space
// by the player's rotation and hands it with the jump button to the CharacterMotor beside it.

#include <cstdint>

#include "platform/physics/character_motor.h"
#include "platform/scene/behaviour.h"

namespace dh::player::extended {

struct FPSInputController : Behaviour {
private:
    Ref<CharacterMotor> motor_;

public:
    /// The local move direction computed in the last frame.
    Vec3 directionVector{0, 0, 0};
    /// Input source: 0 the movement axes, 1 the forward control; any other value keeps the last direction.
    std::int32_t movement = 0;
    /// 1 while the forward control is held, else 0.
    std::int32_t follow = 0;

    void on_create() override;
    void on_frame() override;

    /// The forward control was pressed.
    void downer();
    /// The forward control was released.
    void upder();
    /// The forward flag as the every-frame hook reads it.
    virtual int status();

    static constexpr auto fields = std::tuple{field("directionVector", &FPSInputController::directionVector),
                                              field("movement", &FPSInputController::movement),
                                              field("follow", &FPSInputController::follow)};
    static constexpr auto operations = std::tuple{operation("downer", &FPSInputController::downer),
                                                  operation("upder", &FPSInputController::upder)};
};

}  // namespace dh::player::extended
