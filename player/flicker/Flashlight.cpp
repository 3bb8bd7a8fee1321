/*
 * Sums three sine waves into a flicker around a base intensity, advances the phases by frame time,
 * then sways and tilts the object by a shared motion factor. The base is read once on creation
 * because the frame hook overwrites the light's intensity.
 */
#include "player/flicker/Flashlight.h"

#include <algorithm>
#include <cmath>

namespace dh::player::flicker {

namespace {

/// Advances a phase and keeps it within one turn; a falling phase stays between -360 and 0.
float advance(float phase, float dt, float rate) { return std::fmod(phase + dt * rate, 360.0f); }

}  // namespace

void Flashlight::on_create() {
    light_ = object().get<Light>();
    baseIntensity_ = light_->intensity;
    motionFactor = 0.1f;
}

void Flashlight::on_frame() {
    float v = baseIntensity_ + (0.4f * std::sin(index1_) + 0.4f * std::sin(index2_) + 0.4f * std::sin(index3_)) / 3.0f;
    // Small swings are dropped. The waves peak at 0.4, so at charge 1 the threshold of 0.45 keeps
    // the light steady, while at 0.5 swings of 0.225 or more show.
    if (std::abs(v - baseIntensity_) < batteryPower * 0.45f) v = baseIntensity_;
    // The floor of 0.2 keeps a fifth of the brightness even at charge 0.
    if (batteryPower <= 1) light_->intensity = v * std::clamp(batteryPower, 0.2f, 1.0f);
    else light_->intensity = baseIntensity_;

    float dt = time().delta();
    index1_ = advance(index1_, dt, 15);
    index2_ = advance(index2_, dt, 27);
    index3_ = advance(index3_, dt, -31.8f);
    xindex1_ = advance(xindex1_, dt, 9);
    xindex2_ = advance(xindex2_, dt, 7);
    yindex1_ = advance(yindex1_, dt, 8);
    yindex2_ = advance(yindex2_, dt, 6);

    // The sway uses the factor from before this frame's update, the tilt the one after it.
    float m = motionFactor;
    // Below 0.6 the fall of 1.5 and rise of 2 per second leave a net gain of 0.5, so 0.1 reaches
    // 0.6 in about a second. A larger starting value sinks to 0.6 instead.
    motionFactor = motionFactor - 1.5f * dt;
    if (motionFactor <= 0.1f) motionFactor = 0.1f;
    if (motionFactor < 0.6f) {
        motionFactor = motionFactor + 2 * dt;
        if (motionFactor >= 0.6f) motionFactor = 0.6f;
    }

    Placement& p = object().placement();
    p.set_local_position(Vec3(0.5f * (2.4f * std::sin(xindex1_) + 2.4f * std::sin(xindex2_)) * 0.05f * m,
                              0.5f * (1.8f * std::sin(yindex1_) + 1.8f * std::sin(yindex2_)) * 0.05f * m, 0));
    // The tilt therefore grows from about 1.5 to 9 degrees.
    p.set_local_rotation(from_euler(Vec3(15 * motionFactor, 0, 0)));
}

}  // namespace dh::player::flicker
