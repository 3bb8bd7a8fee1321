/*
 * Accumulates look input into yaw and pitch, casts a ray outward from the target to find the free
 * distance, and places the camera along that ray at a smoothed distance. The angles start from the
 * object's own rotation, and without a target the camera stays where it is.
 */
#include "player/cameraRoot.h"

#include <algorithm>

#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"

namespace dh::player {

void cameraRoot::on_first_frame() {
    Vec3 angles = object().placement().euler_angles();
    x_ = angles.y;
    // Angles read back in [0, 360): a camera pitched 10 degrees down starts at -10, not at 350,
    // which the pitch clamp would turn into yMaxLimit.
    y_ = angles.x > 180 ? angles.x - 360 : angles.x;
    currentDistance_ = distance;
    // The pose is written every late frame, so physics must not turn the body as well.
    if (auto body = object().get<RigidBody>()) body->set_freeze_rotation(true);
}

void cameraRoot::on_late_frame() {
    if (!target) return;
    // The fixed 0.02 stands in place of the frame time: at xSpeed 200, an axis value of 1 turns
    // the camera 4 degrees.
    x_ = x_ + input().axis(Axis::MouseX) * xSpeed * 0.02f;
    y_ = y_ - input().axis(Axis::MouseY) * ySpeed * 0.02f;
    y_ = ClampAngle(y_, static_cast<float>(yMinLimit), static_cast<float>(yMaxLimit));
    Quat rotation = from_euler(Vec3(y_, x_, 0));
    Vec3 center = target->position() + targetOffset;
    Vec3 direction = rotation * Vec3(0, 0, -1);
    float wanted = AdjustLineOfSight(center, direction);
    // distanceVelocity_ has to persist between frames for the spring to work; the default lag of
    // 0.2 gives a smoothing time of 0.06 s.
    currentDistance_ = smooth_damp(currentDistance_, wanted, distanceVelocity_, closerSnapLag * 0.3f, time().delta());
    object().placement().set_pose(center + direction * currentDistance_, rotation);
}

float cameraRoot::ClampAngle(float angle, float min, float max) {
    // The turn is taken off before the limits apply: 400 becomes 40 and passes, where clamping
    // first would give 80.
    if (angle < -360) angle += 360;
    if (angle > 360) angle -= 360;
    if (angle < min) return min;
    if (angle > max) return max;
    return angle;
}

float cameraRoot::AdjustLineOfSight(Vec3 target, Vec3 direction) {
    // A surface hit at 3 with closerRadius 0.2 gives 2.8.
    if (auto hit = physics(world()).raycast(target, direction, distance, lineOfSightMask))
        return hit->distance - closerRadius;
    return distance;
}

}  // namespace dh::player
