#pragma once
// Plays the audio source on its own object from its start whenever the secondary pointer button
// goes down.

#include "platform/scene/behaviour.h"

namespace dh::player {

struct ClickSound : Behaviour {
    void on_frame() override;
};

}  // namespace dh::player
