#pragma once
// A light switched on and off with the F key or the secondary pointer button; each switch plays
// the click of the audio source on its own object.

#include "platform/render/light.h"
#include "platform/scene/behaviour.h"

namespace dh::player::toggle {

struct Flashlight : Behaviour {
    /// The light it switches.
    Ref<Light> flight;

    void on_frame() override;

    static constexpr auto fields = std::tuple{field("flight", &Flashlight::flight)};
};

}  // namespace dh::player::toggle
