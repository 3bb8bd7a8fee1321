#pragma once
// The move-direction shaping both FPSInputController variants apply.

#include "platform/base/math.h"

namespace dh::player {

/// A direction of length L becomes one of length min(1, L)²: small deflections walk slower and
/// diagonals are cut to 1. A direction of (near) zero length is returned as it is.
Vec3 shape_move_direction(Vec3 direction);

}  // namespace dh::player
