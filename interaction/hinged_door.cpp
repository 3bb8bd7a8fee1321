/*
 * Holds the geometry behind the door swing: where the pivot goes and how far apart two
 * orientations are.
 */
#include "interaction/hinged_door.h"

#include <algorithm>

namespace dh::interaction {

Vec3 hinge_point(Vec3 position, float yaw_degrees, float sx, float sz, bool right) {
    constexpr float kPi = 3.1415927f;
    const float c = std::cos(yaw_degrees * kPi / 180.0f);
    const float s = std::sin(yaw_degrees * kPi / 180.0f);
    const float side = right ? -1.0f : 1.0f;
    // At yaw 0, a door 1 wide along x with a left hinge gets its pivot at x - 0.5.
    if (sx > sz) return {position.x - side * c * sx / 2, position.y, position.z + side * s * sx / 2};
    return {position.x + side * s * sz / 2, position.y, position.z + side * c * sz / 2};
}

double turn_between(Quat a, Quat b) {
    const double dot = double(a.w) * b.w + double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
    const double na = double(a.w) * a.w + double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z;
    const double nb = double(b.w) * b.w + double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z;
    // The cap at 1 keeps rounding from handing acos a value outside its domain, which would give
    // NaN.
    const double cosine = std::min(std::abs(dot) / std::sqrt(na * nb), 1.0);
    return 2.0 * std::acos(cosine) * 180.0 / 3.14159265358979323846;
}

// Passes within about 0.16 degrees, wider than the 0.01 at which a swing stops, so a finished
// swing counts as arrived.
bool same_turn(Quat a, Quat b) { return std::abs(glm::dot(a, b)) > 0.999999f; }

}  // namespace dh::interaction
