#pragma once
// A simple step player for the player body: while the body moves faster than 0.2 it starts `a`
// again once the sound has finished and a countdown of fixed physics steps has run out.

#include "platform/audio/audio_source.h"
#include "platform/physics/character_body.h"
#include "platform/scene/behaviour.h"

namespace dh::player {

struct footsteps : Behaviour {
    /// The step sound.
    Ref<AudioSource> a;

    void on_first_frame() override;
    void on_frame() override;

    static constexpr auto fields = std::tuple{field("a", &footsteps::a)};

private:
    Ref<CharacterBody> controller_;
    float footstepTime_ = 1;  // countdown to the next allowed step, in fixed steps' time
};

}  // namespace dh::player
