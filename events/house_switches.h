#pragma once
// Triggers that switch single objects along the way through the house: a wall sound that takes
// over from another, an object that goes 10 s after its trigger, the balls and the falling skull.

#include "events/ScriptedTrigger.h"

namespace dh::events {

/// Once: switches `sound` on and `soundtodeactivate` off.
struct wall_activate : ScriptedTrigger {
    Ref<SceneObject> sound;
    Ref<SceneObject> soundtodeactivate;
    /// Fired. Not scene-set.
    bool played = false;

    void on_first_frame() override;
    void on_enter() override;

    static constexpr auto fields = std::tuple{field("sound", &wall_activate::sound),
                                              field("soundtodeactivate", &wall_activate::soundtodeactivate)};
};

/// Once: switches `me` off 10 s after the entry.
struct wall_deactivate : ScriptedTrigger {
    Ref<SceneObject> me;
    /// Fired. Not scene-set.
    bool played = false;

    void on_first_frame() override;
    void on_enter() override;
    /// Switches `me` off.
    void destroyme();

    static constexpr auto fields = std::tuple{field("me", &wall_deactivate::me)};
    static constexpr auto operations = std::tuple{operation("destroyme", &wall_deactivate::destroyme)};
};

/// Every entry: switches `balls` on.
struct balls_activator : ScriptedTrigger {
    Ref<SceneObject> balls;

    void on_enter() override;

    static constexpr auto fields = std::tuple{field("balls", &balls_activator::balls)};
};

/// Every entry: switches `balls` off, then `Skull` on.
struct skull_fall : ScriptedTrigger {
    Ref<SceneObject> Skull;
    Ref<SceneObject> balls;

    void on_enter() override;

    static constexpr auto fields = std::tuple{field("Skull", &skull_fall::Skull), field("balls", &skull_fall::balls)};
};

}  // namespace dh::events
