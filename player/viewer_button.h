#pragma once
// The phone-VR viewer's one button, a finger on the screen: a short press is a tap and runs the
// scene's `on_tap` (the flashlight); a press held longer walks the player towards where the head
// looks for as long as it is held. A full-screen control runs `press` and `release`; only a press
// that began during play counts for those, so the tap that resumes from the pause prompt (its
// `on_paused_tap`) does nothing more.

#include "platform/physics/character_motor.h"
#include "platform/render/ui/screen_control.h"
#include "platform/scene/behaviour.h"

namespace dh::player {

struct viewer_button : Behaviour {
    /// Run when the button comes up within `hold_seconds` of going down.
    ControlAction on_tap;
    /// Run when the button goes down while the game is paused (the way back into play, as any
    /// key is: the button covers the pause prompt's controls).
    ControlAction on_paused_tap;
    /// The player's motor, walked while the button is held.
    Ref<CharacterMotor> motor;
    /// A press held longer than this walks (unscaled seconds).
    float hold_seconds = 0.35f;

    void press();
    void release();
    void on_frame() override;

    static constexpr auto fields =
        std::tuple{field("on_tap", &viewer_button::on_tap), field("motor", &viewer_button::motor),
                   field("hold_seconds", &viewer_button::hold_seconds),
                   field("on_paused_tap", &viewer_button::on_paused_tap)};
    static constexpr auto operations =
        std::tuple{operation("press", &viewer_button::press), operation("release", &viewer_button::release)};

private:
    bool pressed_ = false;
    bool walking_ = false;
    double pressed_at_ = 0;
};

}  // namespace dh::player
