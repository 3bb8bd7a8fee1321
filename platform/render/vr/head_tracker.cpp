#include "platform/render/vr/head_tracker.h"

#include <algorithm>
#include <cmath>

namespace dh {

namespace {

constexpr float kGravity = 9.80665f;

/// The shortest rotation taking unit vector a to unit vector b.
Quat rotation_between(Vec3 a, Vec3 b) {
    const float d = glm::dot(a, b);
    if (d > 0.999999f) return Quat(1, 0, 0, 0);
    if (d < -0.999999f) {
        Vec3 axis = glm::cross(Vec3(1, 0, 0), a);
        if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(Vec3(0, 0, 1), a);
        return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
    }
    const Vec3 c = glm::cross(a, b);
    return glm::normalize(Quat(1 + d, c.x, c.y, c.z));
}

}  // namespace

Vec3 HeadTracker::device_to_view(Vec3 v, DeviceOrientation o) {
    // The view's z goes into the screen, the device's out of it.
    switch (o) {
        case DeviceOrientation::Portrait: return {v.x, v.y, -v.z};
        case DeviceOrientation::LandscapeRightSideUp: return {-v.y, v.x, -v.z};
        case DeviceOrientation::LandscapeLeftSideUp: return {v.y, -v.x, -v.z};
    }
    return v;
}

Vec3 HeadTracker::device_rate_to_view(Vec3 w, DeviceOrientation o) { return -device_to_view(w, o); }

void HeadTracker::sensor_step(Vec3 gyro, Vec3 accel, float dt, DeviceOrientation o) {
    const Vec3 rate = device_rate_to_view(gyro, o);
    const Vec3 a = device_to_view(accel, o);
    const float g = glm::length(a);
    const bool still = g > 0.8f * kGravity && g < 1.2f * kGravity;
    if (!sensor_started_) {
        if (!still) return;
        // Start level with gravity, facing straight ahead.
        sensor_ = glm::inverse(rotation_between(Vec3(0, 1, 0), a / g));
        sensor_started_ = true;
        return;
    }
    const float angle = glm::length(rate) * dt;
    if (angle > 0) sensor_ = glm::normalize(sensor_ * glm::angleAxis(angle, rate / glm::length(rate)));
    if (still) {
        // Pull the predicted "up" in head axes towards the measured one.
        const Vec3 predicted = glm::inverse(sensor_) * Vec3(0, 1, 0);
        const Quat fix = rotation_between(a / g, predicted);
        sensor_ = glm::normalize(sensor_ * glm::slerp(Quat(1, 0, 0, 0), fix, std::clamp(gravity_pull * dt, 0.0f, 1.0f)));
    }
}

void HeadTracker::mouse_step(float yaw, float pitch) {
    mouse_yaw_ += yaw;
    mouse_pitch_ = std::clamp(mouse_pitch_ + pitch, -85.0f, 85.0f);
}

void HeadTracker::recentre() {
    recentre_yaw_ = sensor_started_ ? heading_degrees(sensor_) : 0;
    mouse_yaw_ = 0;
    mouse_pitch_ = 0;
}

void HeadTracker::reset() { *this = HeadTracker{}; }

Quat HeadTracker::orientation() const {
    if (sensor_started_) return angle_axis(-recentre_yaw_, kUp) * sensor_;
    // Positive pitch about +x looks down, so looking up is a negative angle.
    return angle_axis(mouse_yaw_, kUp) * angle_axis(-mouse_pitch_, kRight);
}

float heading_degrees(Quat q) {
    const Vec3 f = q * kForward;
    if (std::abs(f.x) < 1e-6f && std::abs(f.z) < 1e-6f) return 0;
    return glm::degrees(std::atan2(f.x, f.z));
}

}  // namespace dh
