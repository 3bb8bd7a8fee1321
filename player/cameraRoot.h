#pragma once
// Orbit camera: the look axes turn it around `target` (pitch kept within limits), and it pulls in
// towards the target when scenery on `lineOfSightMask` blocks the line of sight, easing its
// distance with a damped spring. Works late in the frame, after the target has moved.

#include <cstdint>

#include "platform/scene/behaviour.h"
#include "platform/scene/layers.h"

namespace dh::player {

struct cameraRoot : Behaviour {
    /// What the camera circles.
    Ref<Placement> target;
    /// World offset added to the target's position.
    Vec3 targetOffset{0, 0, 0};
    /// Wanted distance from the target, and the length of the line-of-sight ray.
    float distance = 4;
    /// Layers that block the line of sight.
    LayerMask lineOfSightMask{0};
    /// Gap kept in front of a blocking surface.
    float closerRadius = 0.2f;
    /// Smoothing time scale of distance changes.
    float closerSnapLag = 0.2f;
    /// Yaw speed factor.
    float xSpeed = 200;
    /// Pitch speed factor.
    float ySpeed = 80;
    /// Lowest pitch.
    std::int32_t yMinLimit = -20;
    /// Highest pitch.
    std::int32_t yMaxLimit = 80;

    void on_first_frame() override;
    void on_late_frame() override;

    /// Brings an angle past ±360 back by one turn, then clamps it to [min, max].
    static float ClampAngle(float angle, float min, float max);
    /// The distance the camera may stand from `target` along `direction` before scenery blocks it.
    virtual float AdjustLineOfSight(Vec3 target, Vec3 direction);

    static constexpr auto fields = std::tuple{
        field("target", &cameraRoot::target),         field("targetOffset", &cameraRoot::targetOffset),
        field("distance", &cameraRoot::distance),     field("lineOfSightMask", &cameraRoot::lineOfSightMask),
        field("closerRadius", &cameraRoot::closerRadius), field("closerSnapLag", &cameraRoot::closerSnapLag),
        field("xSpeed", &cameraRoot::xSpeed),         field("ySpeed", &cameraRoot::ySpeed),
        field("yMinLimit", &cameraRoot::yMinLimit),   field("yMaxLimit", &cameraRoot::yMaxLimit)};

private:
    float currentDistance_ = 10;  // the smoothed distance in use
    float x_ = 0;                 // yaw
    float y_ = 0;                 // pitch
    float distanceVelocity_ = 0;  // carried by the distance spring
};

}  // namespace dh::player
