#pragma once
// A hand-held light that wavers: its intensity flickers the way a weakening battery would
// (batteryPower scales the light and sets how easily it flickers), and its object sways and tilts
// slightly, the tilt growing in over the first second.

#include "platform/render/light.h"
#include "platform/scene/behaviour.h"

namespace dh::player::flicker {

struct Flashlight : Behaviour {
private:
    Ref<Light> light_;
    float baseIntensity_ = 0;  // the light's intensity as found on creation
    float index1_ = 0, index2_ = 0, index3_ = 0;  // phases of the flicker waves
    float xindex1_ = 0, xindex2_ = 0;             // sideways sway
    float yindex1_ = 0, yindex2_ = 0;             // vertical sway

public:
    /// Strength of sway and tilt.
    float motionFactor = 0;
    /// Charge level: scales the light and sets how easily it flickers.
    float batteryPower = 1;

    void on_create() override;
    void on_frame() override;

    static constexpr auto fields = std::tuple{field("motionFactor", &Flashlight::motionFactor),
                                              field("batteryPower", &Flashlight::batteryPower)};
};

}  // namespace dh::player::flicker
