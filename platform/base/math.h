#pragma once
// Engine maths: y up, local forward +z, right +x. Angles in degrees unless named *_rad.

#define GLM_FORCE_SILENT_WARNINGS
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace dh {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

/// Linear RGBA colour, each channel a float.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

/// A half-line: origin and unit direction.
struct Ray {
    Vec3 origin{0};
    Vec3 direction{0, 0, 1};
};

inline constexpr Vec3 kForward{0, 0, 1};
inline constexpr Vec3 kUp{0, 1, 0};
inline constexpr Vec3 kRight{1, 0, 0};

/// Rotation of `degrees` about `axis` (right-handed: a yaw of θ turns +z to (sin θ, 0, cos θ)).
Quat angle_axis(float degrees, Vec3 axis);
/// Euler angles in degrees applied roll (z) first, then pitch (x), then yaw (y).
Quat from_euler(Vec3 degrees);
/// Inverse of from_euler; each angle in [0, 360).
Vec3 to_euler(Quat q);
/// Orientation whose forward is `forward` and whose up is as close to `up` as possible.
Quat look_rotation(Vec3 forward, Vec3 up = kUp);

float clamp01(float v);
float lerp(float a, float b, float t);
/// Colour interpolation a + (b - a)·t per channel, alpha included, t clamped to 0..1.
Color lerp(Color a, Color b, float t);
/// Smooth step from `from` to `to`: s = 3t² − 2t³ with t clamped to 0..1, to·s + from·(1 − s).
float smooth_step(float from, float to, float t);
/// Bounces t between 0 and length.
float ping_pong(float t, float length);
/// Normalised linear interpolation of orientations, t clamped to 0..1.
Quat nlerp(Quat a, Quat b, float t);
/// Spherical interpolation of orientations, t clamped to 0..1.
Quat slerp(Quat a, Quat b, float t);
/// One step of a critically damped spring towards target over dt (smooth time raised to at
/// least 0.0001), carrying velocity between calls; a step that would pass target stops on it
/// with velocity 0. max_speed limits how far from target the spring pulls from.
float smooth_damp(float current, float target, float& velocity, float smooth_time, float dt,
                  float max_speed = 1e30f);
Vec3 smooth_damp(Vec3 current, Vec3 target, Vec3& velocity, float smooth_time, float dt,
                 float max_speed = 1e30f);
/// Angle between two orientations in degrees.
float angle_between(Quat a, Quat b);

}  // namespace dh
