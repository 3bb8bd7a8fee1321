#pragma once
// The first body to enter its trigger volume in a scene load switches the stalker and its static
// overlay off, with a sound; 15 s of game time later `me` is switched off as well.

#include <memory>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/scene/behaviour.h"

namespace dh::enemies {

struct deactivte_slender : Behaviour {
    /// The stalker's scene object.
    Ref<SceneObject> slender;
    /// The static overlay's scene object.
    Ref<SceneObject> static_screen;
    /// Played once when the trigger fires.
    std::shared_ptr<AudioClip> sound;
    /// Plays `sound`.
    Ref<AudioSource> source;
    /// Switched off 15 s after the trigger fired.
    Ref<SceneObject> me;
    /// The trigger has fired; set last, so a sequence cut short by a missing reference runs again.
    bool played = false;

    void on_first_frame() override;
    void on_trigger_enter(Collider& other) override;
    /// Switches `me` off.
    void eliminateme();

    static constexpr auto fields = std::tuple{
        field("slender", &deactivte_slender::slender), field("static_screen", &deactivte_slender::static_screen),
        field("sound", &deactivte_slender::sound), field("source", &deactivte_slender::source),
        field("me", &deactivte_slender::me)};
    static constexpr auto operations = std::tuple{operation("eliminateme", &deactivte_slender::eliminateme)};
};

}  // namespace dh::enemies
