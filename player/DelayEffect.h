#pragma once
// Look sway: the object it sits on (a held item, the camera) is pushed against the look movement
// ("Mouse X", "Mouse Y") within maxAmount and eases back to the local position it had on its
// first frame.

#include "platform/scene/behaviour.h"

namespace dh::player {

struct DelayEffect : Behaviour {
    /// Offset per unit of look input.
    float amount = 0.02f;
    /// Largest offset on each axis.
    float maxAmount = 0.03f;
    /// Easing rate per second.
    float smooth = 3;

    void on_first_frame() override;
    void on_frame() override;

    static constexpr auto fields = std::tuple{field("amount", &DelayEffect::amount),
                                              field("maxAmount", &DelayEffect::maxAmount),
                                              field("smooth", &DelayEffect::smooth)};

private:
    Vec3 def_{0, 0, 0};  // rest local position
};

}  // namespace dh::player
