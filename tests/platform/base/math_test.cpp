/*
 * Pins down the conventions of the math helpers: axes, order of Euler angles, and the behaviour of
 * the smoothing functions. It then checks that the random generator stays within its bounds and
 * repeats itself for a seed.
 */
#include <gtest/gtest.h>

#include "platform/base/math.h"
#include "platform/base/random.h"

namespace dh {
namespace {

void expect_near(Vec3 a, Vec3 b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Math, YawTurnsForwardAndRightAsTheGameExpects) {
    for (float yaw : {0.0f, 30.0f, 90.0f, -45.0f, 180.0f, 270.0f}) {
        float r = glm::radians(yaw);
        Quat q = from_euler({0, yaw, 0});
        // At yaw 90 forward (+z) turns to +x and right (+x) turns to -z.
        expect_near(q * kForward, {std::sin(r), 0, std::cos(r)});
        expect_near(q * kRight, {std::cos(r), 0, -std::sin(r)});
    }
}

TEST(Math, EulerAnglesApplyRollThenPitchThenYaw) {
    Vec3 e{20, 30, 40};
    // In a product of quaternions the rightmost rotation is applied first, here the roll about
    // forward.
    Quat expected = angle_axis(30, kUp) * angle_axis(20, kRight) * angle_axis(40, kForward);
    // A quaternion and its negative are the same rotation, so only the size of the dot product
    // counts.
    EXPECT_GT(std::abs(glm::dot(from_euler(e), expected)), 0.999999f);
    expect_near(to_euler(from_euler(e)), e, 1e-3f);
    // Angles come back without a negative sign: -90 returns as 270.
    expect_near(to_euler(from_euler({0, -90, 0})), {0, 270, 0}, 1e-3f);
}

TEST(Math, LookRotationFacesTheDirection) {
    Vec3 dir = glm::normalize(Vec3(1, 0.5f, -2));
    expect_near(look_rotation(dir) * kForward, dir);
    EXPECT_GT((look_rotation(dir) * kUp).y, 0.0f);
}

TEST(Math, PingPongAndSmoothDamp) {
    EXPECT_FLOAT_EQ(ping_pong(0.25f, 1), 0.25f);
    // With length 1 the value turns back at 1 and repeats every 2: 2 - 1.25 = 0.75, and 2.5 - 2 =
    // 0.5.
    EXPECT_FLOAT_EQ(ping_pong(1.25f, 1), 0.75f);
    EXPECT_FLOAT_EQ(ping_pong(2.5f, 1), 0.5f);
    float v = 0, x = 0;
    for (int i = 0; i < 200; ++i) x = smooth_damp(x, 10, v, 0.3f, 0.02f);
    EXPECT_NEAR(x, 10, 1e-3);
    x = 0;
    // The velocity is carried from call to call, so it must be cleared along with x for a fresh
    // start.
    v = 0;
    for (int i = 0; i < 500; ++i) {
        x = smooth_damp(x, 10, v, 0.3f, 0.02f);
        EXPECT_LE(x, 10.0f);  // never overshoots
    }
}

TEST(Random, RangesKeepTheirBounds) {
    Random r(7);
    bool saw_low = false, saw_high = false;
    for (int i = 0; i < 20000; ++i) {
        int v = r.range(5, 9);
        EXPECT_GE(v, 5);
        EXPECT_LT(v, 9);
        saw_low = saw_low || v == 5;
        // The integer range leaves out its upper bound, so 8 is the highest value of range(5, 9).
        saw_high = saw_high || v == 8;
        float f = r.range(-1.0f, 1.0f);
        EXPECT_GE(f, -1.0f);
        EXPECT_LE(f, 1.0f);
        EXPECT_LE(glm::length(r.inside_unit_sphere()), 1.0f);
    }
    EXPECT_TRUE(saw_low && saw_high);
    // An empty range gives its lower bound.
    EXPECT_EQ(r.range(3, 3), 3);
}

TEST(Random, ASeedRepeatsItsSequence) {
    Random a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        std::uint32_t x = a.next_u32();
        EXPECT_EQ(x, b.next_u32());
        differs = differs || x != c.next_u32();
    }
    EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace dh
