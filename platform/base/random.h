#pragma once
// The one seedable random generator (xoshiro128**), with its own range functions so that a
// seed gives the same numbers on every compiler and standard library.

#include <array>
#include <cstdint>

#include "platform/base/math.h"

namespace dh {

class Random {
public:
    explicit Random(std::uint64_t seed = 0x5eed) { reseed(seed); }
    void reseed(std::uint64_t seed);

    std::uint32_t next_u32();
    /// Uniform integer in [min, max); returns min when max <= min.
    int range(int min, int max);
    /// Uniform float in [min, max], both bounds included.
    float range(float min, float max);
    /// Uniform float in [0, 1], both bounds included.
    float value();
    /// Uniform point inside the unit sphere.
    Vec3 inside_unit_sphere();

private:
    std::array<std::uint32_t, 4> s_{};
};

}  // namespace dh
