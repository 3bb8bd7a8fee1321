#pragma once
// Switches the light on its own object on and off with the F key; without a light it does nothing.

#include "platform/render/light.h"
#include "platform/scene/behaviour.h"

namespace dh::player {

struct flashLight : Behaviour {
    void on_first_frame() override;
    void on_frame() override;

private:
    Ref<Light> fL_;
};

}  // namespace dh::player
