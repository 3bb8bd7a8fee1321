#pragma once
// The final door. Without the key, the first entry shows the message for 3 s, switches on the
// television trigger, the walls, the key and the music boxes, switches `rej` off, and 1.5 s
// later brings the crying baby and its room. With "llave" at 1 it opens the door once, with its
// sound. The first-entry flag is set last, so a missing object there lets the next entry retry.

#include "events/ScriptedTrigger.h"

namespace dh::events {

struct final_door : ScriptedTrigger {
    Ref<SceneObject> Door;
    Ref<SceneObject> Message;
    /// The door has been opened. Not scene-set.
    bool opened = false;
    std::shared_ptr<AudioClip> sound;
    Ref<AudioSource> Source;
    Ref<SceneObject> room;
    Ref<SceneObject> Baby;
    Ref<SceneObject> tvactivator;
    Ref<SceneObject> walls;
    /// The first-entry steps have run. Not scene-set.
    bool played = false;
    Ref<SceneObject> rej;
    Ref<SceneObject> key;
    Ref<SceneObject> mbsa;
    Ref<SceneObject> mbsb;

    void on_first_frame() override;
    void on_enter() override;
    /// Hides the message.
    void hide_message();
    /// Switches the baby and its room on.
    void BabyCryingSound();

    static constexpr auto fields = std::tuple{
        field("Door", &final_door::Door),     field("Message", &final_door::Message),
        field("sound", &final_door::sound),   field("Source", &final_door::Source),
        field("room", &final_door::room),     field("Baby", &final_door::Baby),
        field("tvactivator", &final_door::tvactivator), field("walls", &final_door::walls),
        field("rej", &final_door::rej),       field("key", &final_door::key),
        field("mbsa", &final_door::mbsa),     field("mbsb", &final_door::mbsb)};
    static constexpr auto operations = std::tuple{operation("hide_message", &final_door::hide_message),
                                                  operation("BabyCryingSound", &final_door::BabyCryingSound)};
};

}  // namespace dh::events
