#pragma once
// The walking controller of the player body on the same object. A behaviour sets the desired
// world-space move direction (length at most 1) and the jump flag every frame; each fixed step
// the motor accelerates the body towards the speed allowed in that direction (forward,
// sideways and backward limits relative to the body's facing), applies gravity and starts a jump
// when the flag has just been raised while the body stands on the ground.

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/field_types.h"
#include "platform/scene/fields.h"

namespace dh {

namespace detail {
class PhysicsCore;
}  // namespace detail

class CharacterMotor : public Component {
public:
    /// Desired move direction in world space; longer than 1 counts as 1, vertical parts are dropped.
    Vec3 input_move{0};
    /// Held jump input; a jump starts when it goes from false to true (or shortly before landing).
    bool input_jump = false;

    PositiveFloat max_forward_speed{6};
    PositiveFloat max_sideways_speed{5};
    PositiveFloat max_backward_speed{4};
    /// Change of horizontal speed per second on the ground and in the air.
    PositiveFloat max_ground_acceleration{30};
    PositiveFloat max_air_acceleration{10};
    /// Downward acceleration and the fastest fall.
    PositiveFloat gravity{20};
    PositiveFloat max_fall_speed{30};
    bool can_jump = true;
    /// Height of a jump above the ground it starts from.
    PositiveFloat jump_height{1};

    /// The horizontal velocity the motor is moving the body with.
    Vec3 move_velocity() const { return velocity_; }
    /// Rising from a jump.
    bool jumping() const { return jumping_; }

    static constexpr auto fields = std::tuple{
        field("max_forward_speed", &CharacterMotor::max_forward_speed),
        field("max_sideways_speed", &CharacterMotor::max_sideways_speed),
        field("max_backward_speed", &CharacterMotor::max_backward_speed),
        field("max_ground_acceleration", &CharacterMotor::max_ground_acceleration),
        field("max_air_acceleration", &CharacterMotor::max_air_acceleration),
        field("gravity", &CharacterMotor::gravity),
        field("max_fall_speed", &CharacterMotor::max_fall_speed),
        field("can_jump", &CharacterMotor::can_jump),
        field("jump_height", &CharacterMotor::jump_height)};

    /// The fastest horizontal speed allowed along a world direction for a body facing `facing`.
    float max_speed_towards(Vec3 direction, Quat facing) const;

private:
    friend class detail::PhysicsCore;
    Vec3 velocity_{0};
    bool jumping_ = false;
    bool jump_was_held_ = false;
    double jump_pressed_at_ = -1e9;
};

}  // namespace dh
