#pragma once
// The key pick-up: stops the music box, shows the key message for a second, raises "llave",
// plays the hit, starts the heartbeat and stops the breathing; 2.1 s later `me` goes off and
// 10 s later `reverse` comes on. Where `me` is the key's own object the last step still runs:
// delayed calls outlive their object being switched off.

#include "events/ScriptedTrigger.h"

namespace dh::events {

struct key_obtained : ScriptedTrigger {
    Ref<SceneObject> message;
    Ref<SceneObject> me;
    Ref<SceneObject> heartbeath;
    /// Not used by any step.
    Ref<SceneObject> child;
    std::shared_ptr<AudioClip> hit;
    Ref<AudioSource> hitsource;
    Ref<SceneObject> reverse;
    Ref<SceneObject> breather;
    Ref<SceneObject> musicbox;
    /// Fired. Not scene-set.
    bool played = false;

    void on_first_frame() override;
    void on_enter() override;
    /// Hides the key message.
    void erasemessage();
    /// Switches `me` off.
    void eraseme();
    /// Switches `reverse` on.
    void reproduceReverb();

    static constexpr auto fields = std::tuple{
        field("message", &key_obtained::message),     field("me", &key_obtained::me),
        field("heartbeath", &key_obtained::heartbeath), field("child", &key_obtained::child),
        field("hit", &key_obtained::hit),             field("hitsource", &key_obtained::hitsource),
        field("reverse", &key_obtained::reverse),     field("breather", &key_obtained::breather),
        field("musicbox", &key_obtained::musicbox)};
    static constexpr auto operations = std::tuple{operation("erasemessage", &key_obtained::erasemessage),
                                                  operation("eraseme", &key_obtained::eraseme),
                                                  operation("reproduceReverb", &key_obtained::reproduceReverb)};
};

}  // namespace dh::events
