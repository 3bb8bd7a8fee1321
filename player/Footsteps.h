#pragma once
// The player's footsteps: while the player body walks on the ground a step sounds every 0.55 s,
// the feet alternating between the source pairs 0-1 and 2-3 under "Sounds"/"footsteps"
// (GameGlobals::sounds); silent while the game is paused (GameGlobals::playerDisabled).

#include "platform/audio/audio_source.h"
#include "platform/physics/character_body.h"
#include "platform/scene/behaviour.h"

namespace dh::player {

struct Footsteps : Behaviour {
    void on_first_frame() override;
    void on_frame() override;

private:
    float delay_ = 0;       // seconds until the next step may sound
    bool footside_ = false; // true: sources 0-1 next, false: sources 2-3
    Ref<CharacterBody> characterController_;
    RefList<AudioSource> footsteps_;
};

}  // namespace dh::player
