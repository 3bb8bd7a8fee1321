/*
 * Expands one 64-bit seed into four 32-bit words and draws every number from them through
 * next_u32. The integer, float and sphere functions differ in how many draws they use, so the
 * order of calls is part of what a seed reproduces.
 */
#include "platform/base/random.h"

namespace dh {

namespace {
std::uint32_t rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
std::uint64_t splitmix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
}  // namespace

void Random::reseed(std::uint64_t seed) {
    std::uint64_t a = splitmix(seed), b = splitmix(seed);
    s_ = {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(b),
          static_cast<std::uint32_t>(b >> 32)};
    // An all-zero state would yield zeros forever.
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

std::uint32_t Random::next_u32() {
    // The result is taken before the state moves on; the updates below use words already changed,
    // so their order matters.
    std::uint32_t result = rotl(s_[1] * 5, 7) * 9;
    std::uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 11);
    return result;
}

int Random::range(int min, int max) {
    if (max <= min) return min;
    // Widened first, since max - min can exceed an int.
    std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    // Lemire's method without bias.
    std::uint64_t m = static_cast<std::uint64_t>(next_u32()) * span;
    // The high half of the product is the result: for span 6, a draw of 0x40000000 gives 1. The
    // threshold there is 4, so low halves 0 to 3 are drawn again.
    std::uint32_t low = static_cast<std::uint32_t>(m);
    if (low < span) {
        std::uint32_t threshold = static_cast<std::uint32_t>((0x100000000ull - span) % span);
        while (low < threshold) {
            m = static_cast<std::uint64_t>(next_u32()) * span;
            low = static_cast<std::uint32_t>(m);
        }
    }
    return static_cast<int>(min + static_cast<std::int64_t>(m >> 32));
}

float Random::value() {
    // 24 random bits over 2^24 - 1 steps: 0 and 1 are both reachable.
    return static_cast<float>(next_u32() >> 8) / 16777215.0f;
}

float Random::range(float min, float max) { return min + (max - min) * value(); }

Vec3 Random::inside_unit_sphere() {
    for (;;) {
        Vec3 p{range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f)};
        // Corners of the cube are rejected; about 52% of tries pass, each costing three draws.
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

}  // namespace dh
