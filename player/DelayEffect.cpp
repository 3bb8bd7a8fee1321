/*
 * Captures a rest position once, then each frame eases the object towards that position offset by
 * the negated look input.
 */
#include "player/DelayEffect.h"

#include <algorithm>

namespace dh::player {

namespace {

float clamp_to(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void DelayEffect::on_first_frame() { def_ = object().placement().local_position(); }

void DelayEffect::on_frame() {
    // With amount 0.02, an axis value of 2 gives -0.04, which the clamp cuts to -0.03.
    float fx = clamp_to(-(input().axis(Axis::MouseX) * amount), -maxAmount, maxAmount);
    float fy = clamp_to(-(input().axis(Axis::MouseY) * amount), -maxAmount, maxAmount);
    Vec3 goal(def_.x + fx, def_.y + fy, def_.z);
    Placement& p = object().placement();
    Vec3 from = p.local_position();
    // The cap at 1 stops a long frame from overshooting: with smooth 3, a 0.5 s frame gives 1.5,
    // cut to 1.
    float t = std::min(time().delta() * smooth, 1.0f);
    p.set_local_position(from + (goal - from) * t);
}

}  // namespace dh::player
