#pragma once
// The door triggers of the house: the room trigger that opens its door once and raises
// "door_room", the activator that shows an object and, once the room door is open, hides it and
// swings its own door; the two door triggers that swing on every entry and raise "doorone"; and
// the sound that plays once after that.

#include "events/ScriptedTrigger.h"

namespace dh::events {

/// Shows `activator` on the first entry; on an entry once "door_room" is 1, hides it and opens `Door`.
struct activate_activator : ScriptedTrigger {
    Ref<SceneObject> activator;
    /// Stage: 0 untouched, 1 `activator` shown, 2 done. Not scene-set.
    std::int32_t gta = 0;
    Ref<SceneObject> Door;
    Ref<AudioSource> Source;
    std::shared_ptr<AudioClip> sound;

    void on_first_frame() override;
    void on_enter() override;

    static constexpr auto fields =
        std::tuple{field("activator", &activate_activator::activator), field("Door", &activate_activator::Door),
                   field("Source", &activate_activator::Source), field("sound", &activate_activator::sound)};
};

/// Opens `Door` once with its sound and raises "door_room".
struct activator_room : ScriptedTrigger {
    Ref<SceneObject> Door;
    /// Fired. Not scene-set.
    bool opened = false;
    Ref<AudioSource> Source;
    std::shared_ptr<AudioClip> sound;
    /// Not used by any step.
    Ref<SceneObject> me;

    void on_first_frame() override;
    void on_enter() override;

    static constexpr auto fields =
        std::tuple{field("Door", &activator_room::Door), field("Source", &activator_room::Source),
                   field("sound", &activator_room::sound), field("me", &activator_room::me)};
};

/// Swings `Door` on every entry and raises "doorone".
struct open_door : ScriptedTrigger {
    Ref<SceneObject> Door;

    void on_enter() override;

    static constexpr auto fields = std::tuple{field("Door", &open_door::Door)};
};

/// The same as open_door, for the first door of the house.
struct Door_close_one_controller : ScriptedTrigger {
    Ref<SceneObject> Door;

    void on_enter() override;

    static constexpr auto fields = std::tuple{field("Door", &Door_close_one_controller::Door)};
};

/// Plays `clip` once, on the first entry after "doorone" is 1. It is not reset on the first frame.
struct close_sound : ScriptedTrigger {
    Ref<AudioSource> source;
    std::shared_ptr<AudioClip> clip;
    /// Fired. Not scene-set.
    bool played = false;

    void on_enter() override;

    static constexpr auto fields = std::tuple{field("source", &close_sound::source), field("clip", &close_sound::clip)};
};

}  // namespace dh::events
