#pragma once
// Switches `Luce` on and off when a control or event calls `light`.

#include "platform/render/light.h"
#include "platform/scene/behaviour.h"

namespace dh::player {

struct SwitchLight : Behaviour {
    /// The light it switches.
    Ref<Light> Luce;

    /// Switches the light.
    void light();

    static constexpr auto fields = std::tuple{field("Luce", &SwitchLight::Luce)};
    static constexpr auto operations = std::tuple{operation("light", &SwitchLight::light)};
};

}  // namespace dh::player
