#pragma once
// The end of a credits scene: ten seconds after its first frame it swaps two objects, plays a
// door sound and a suspense sound, and five seconds later loads the menu.

#include <memory>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/scene/behaviour.h"

namespace dh::frontend {

class final_credits : public Behaviour {
public:
    /// Switched off by the closing step.
    Ref<SceneObject> a;
    /// Switched on by the closing step.
    Ref<SceneObject> b;
    std::shared_ptr<AudioClip> door;
    std::shared_ptr<AudioClip> suspense;
    Ref<AudioSource> doorsource;
    Ref<AudioSource> suspensesource;
    /// The closing step has run.
    bool played = false;

    void on_first_frame() override;
    /// The closing step.
    void next();
    void mainmenu();

    static constexpr auto fields = std::tuple{
        field("a", &final_credits::a),         field("b", &final_credits::b),
        field("door", &final_credits::door),   field("suspense", &final_credits::suspense),
        field("doorsource", &final_credits::doorsource), field("suspensesource", &final_credits::suspensesource),
        field("played", &final_credits::played)};
    static constexpr auto operations =
        std::tuple{operation("next", &final_credits::next), operation("mainmenu", &final_credits::mainmenu)};
};

}  // namespace dh::frontend
