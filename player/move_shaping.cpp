/*
 * Rescales a move direction without turning it: length 0.5 becomes 0.25, length 1.41 becomes 1.
 */
#include "player/move_shaping.h"

#include <algorithm>

namespace dh::player {

Vec3 shape_move_direction(Vec3 direction) {
    // Keeps the division below away from zero; the squared length is compared, so the limit is
    // length 1e-5.
    if (glm::dot(direction, direction) < 1e-10f) return direction;
    float length = glm::length(direction);
    float shaped = std::min(1.0f, length);
    shaped = shaped * shaped;
    return direction / length * shaped;
}

}  // namespace dh::player
