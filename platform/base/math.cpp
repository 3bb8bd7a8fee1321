/*
 * Builds rotations, easing curves and spring steps on top of glm, with angles passed as degrees
 * and converted to radians at the glm calls. Rotations are composed as yaw times pitch times roll,
 * and the way back to angles depends on that same order. The functions keep no state; the spring
 * carries its velocity in a reference owned by the caller.
 */
#include "platform/base/math.h"

#include <algorithm>
#include <cmath>

namespace dh {

namespace {
// fmod keeps the sign of its input, so -90 comes out as -90 and is lifted to 270. A tiny negative
// angle can round up to exactly 360 after the addition; the last test turns that into 0.
float wrap360(float a) {
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    if (a >= 360.0f) a -= 360.0f;
    return a;
}
}  // namespace

Quat angle_axis(float degrees, Vec3 axis) {
    return glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
}

Quat from_euler(Vec3 d) {
    return angle_axis(d.y, kUp) * angle_axis(d.x, kRight) * angle_axis(d.z, kForward);
}

Vec3 to_euler(Quat q) {
    // R = Ry(yaw) * Rx(pitch) * Rz(roll); read the angles off the rotation matrix.
    glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // glm is column-major: m[col][row].
    float r12 = m[2][1];  // row 1, col 2 = -sin(pitch)
    // Rounding can push the sine slightly past 1, where asin would return NaN.
    float pitch = std::asin(std::clamp(-r12, -1.0f, 1.0f));
    float yaw, roll;
    if (std::abs(r12) < 0.99999f) {
        yaw = std::atan2(m[2][0], m[2][2]);
        roll = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: fold roll into yaw.
        yaw = std::atan2(-m[0][2], m[0][0]);
        roll = 0;
    }
    return {wrap360(glm::degrees(pitch)), wrap360(glm::degrees(yaw)), wrap360(glm::degrees(roll))};
}

Quat look_rotation(Vec3 forward, Vec3 up) {
    if (glm::length(forward) < 1e-6f) return Quat(1, 0, 0, 0);
    Vec3 f = glm::normalize(forward);
    Vec3 r = glm::cross(up, f);
    // With forward along up the cross product vanishes, so another axis stands in, chosen not to
    // be nearly parallel to forward.
    if (glm::length(r) < 1e-6f) r = glm::cross(std::abs(f.x) < 0.9f ? kRight : kForward, f);
    r = glm::normalize(r);
    Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: right, up, forward
    return glm::normalize(glm::quat_cast(m));
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }

Color lerp(Color a, Color b, float t) {
    t = clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

float smooth_step(float from, float to, float t) {
    t = clamp01(t);
    const float s = t * t * (3 - 2 * t);
    return to * s + from * (1 - s);
}

// For length 2, t = 3 gives 2 - |3 - 2| = 1, and t = -0.5 wraps to 3.5 and gives 0.5.
float ping_pong(float t, float length) {
    if (length <= 0) return 0;
    float m = std::fmod(t, length * 2.0f);
    if (m < 0) m += length * 2.0f;
    return length - std::abs(m - length);
}

Quat nlerp(Quat a, Quat b, float t) {
    t = clamp01(t);
    // q and -q are the same rotation; flipping one blends along the shorter arc.
    if (glm::dot(a, b) < 0) b = -b;
    return glm::normalize(Quat(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
                               a.z + (b.z - a.z) * t));
}

Quat slerp(Quat a, Quat b, float t) { return glm::slerp(a, b, clamp01(t)); }

float smooth_damp(float current, float target, float& velocity, float smooth_time, float dt,
                  float max_speed) {
    smooth_time = std::max(0.0001f, smooth_time);
    float omega = 2.0f / smooth_time;
    float x = omega * dt;
    float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    // With current 0, target 10, smooth_time 0.5 and max_speed 4, the limit is 2, so this step
    // pulls towards 2 instead of 10.
    float max_change = max_speed * smooth_time;
    float limited = std::clamp(change, -max_change, max_change);
    // Unlimited, the step is exactly target + (change + temp) * exp.
    float to = limited == change ? target : current - limited;
    change = limited;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * exp;
    float out = to + (change + temp) * exp;
    if ((target - current > 0.0f) == (out > target)) {
        out = target;
        velocity = dt > 0 ? (out - target) / dt : 0;
    }
    return out;
}

Vec3 smooth_damp(Vec3 current, Vec3 target, Vec3& velocity, float smooth_time, float dt,
                 float max_speed) {
    return {smooth_damp(current.x, target.x, velocity.x, smooth_time, dt, max_speed),
            smooth_damp(current.y, target.y, velocity.y, smooth_time, dt, max_speed),
            smooth_damp(current.z, target.z, velocity.z, smooth_time, dt, max_speed)};
}

float angle_between(Quat a, Quat b) {
    // The absolute value treats q and -q as equal, and the cap keeps acos within its domain.
    float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
    return glm::degrees(2.0f * std::acos(d));
}

}  // namespace dh
