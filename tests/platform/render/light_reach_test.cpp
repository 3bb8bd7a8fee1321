// Where a spot light can reach on the screen: the rectangle outside which opaque draws leave the
// shadowing light out. It must hold every pixel the light can add to, wherever the light and the
// eye stand (in front of the light, beside it, inside its cone, with the apex behind the near plane).

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/render/frame_plan.h"
#include "platform/render/view_math.h"
#include "tests/platform/render/plan_fixture.h"

namespace dh::test {
namespace {

using nlohmann::json;

// What a case expects of the rectangle: a real part of the screen, all of it because no tighter
// bound is expected, or none of it.
enum class Reach { Part, Whole, Nothing };

// The angle is the full cone in degrees and gets halved before use. light_along must have unit
// length, since the sampling below builds its directions from it without normalizing.
struct Case {
    const char* name;
    Vec3 light_at, light_along;
    float angle, range;
    Vec3 eye, eye_euler;
    Reach reach;
};

// Checks spot_reach against brute force: random points inside the cone are projected with the same
// matrix, and each one that lands in view must fall inside the rectangle. The points can only show
// a rectangle that is too small, so the expected Reach also catches one that is needlessly large.
TEST(SpotReach, HoldsEveryPointTheConeLightsInView) {
    const float near = 0.3f;
    const Mat4 projection = gl_projection(60, 16.0f / 9.0f, near, 1000, Vec2(0));
    for (const Case& c : {
             Case{"a flashlight beside the eye, ahead", {0.2f, -0.2f, 0.3f}, kForward, 50, 18, Vec3(0), Vec3(0), Reach::Part},
             Case{"a flashlight from behind the near plane", {0.1f, -0.1f, -0.4f}, kForward, 50, 18, Vec3(0), Vec3(0),
                  Reach::Part},
             Case{"a flashlight turned aside of the view", {0.2f, -0.2f, 0.3f}, glm::normalize(Vec3(1, 0, 1)), 50, 18,
                  Vec3(0), Vec3(0), Reach::Part},
             Case{"a lamp's cone down onto a floor ahead", {3, 3, 10}, Vec3(0, -1, 0), 60, 7, Vec3(0, 1.6f, 0),
                  Vec3(10, 0, 0), Reach::Part},
             Case{"a cone seen from its side, looking down", {-4, 1, 6}, kRight, 30, 9, Vec3(0, 1.6f, 0), Vec3(35, 0, 0),
                  Reach::Part},
             Case{"a cone behind the eye", {0, 0, -1}, -kForward, 50, 18, Vec3(0), Vec3(0), Reach::Nothing},
             Case{"a cone wider than it can be bounded", {0.2f, -0.2f, 0.3f}, kForward, 150, 18, Vec3(0), Vec3(0),
                  Reach::Whole},
             Case{"a cone shining at the eye from afar", {0, 0, 20}, -kForward, 40, 30, Vec3(0), Vec3(0), Reach::Whole},
         }) {
        SCOPED_TRACE(c.name);
        const Mat4 view_proj = projection * gl_view_matrix(c.eye, from_euler(c.eye_euler));
        PlannedLight l;
        l.type = LightType::Spot;
        l.position = c.light_at;
        l.direction = c.light_along;
        l.range = c.range;
        // The light stores the cosine of the half angle: a 50 degree cone gives cos 25, about
        // 0.906.
        l.cos_outer = std::cos(glm::radians(c.angle * 0.5f));
        const ScreenRect r = spot_reach(l, view_proj);
        switch (c.reach) {
            case Reach::Part: EXPECT_FALSE(r.empty() || r.whole()); break;
            case Reach::Whole: EXPECT_TRUE(r.whole()); break;
            case Reach::Nothing: EXPECT_TRUE(r.empty()); break;
        }
        // Points the light reaches (inside the cone, short of its range) that the view shows.
        std::mt19937 rng(7);
        // The generator has a fixed seed and is made anew for each case, so a failing point comes
        // back on the next run and adding a case doesn't shift the points of the others.
        std::uniform_real_distribution<float> unit(0, 1);
        // A cross product with a parallel vector is zero and can't be normalized. The lamp shining
        // straight down would hit that with kUp, so steep directions use kRight instead.
        const Vec3 side = glm::normalize(glm::cross(c.light_along, std::fabs(c.light_along.y) > 0.9f ? kRight : kUp));
        // Both inputs are unit length and perpendicular, so the result needs no normalizing.
        const Vec3 up = glm::cross(c.light_along, side);
        const float half = glm::radians(c.angle * 0.5f);
        int shown = 0;
        for (int i = 0; i < 20000; ++i) {
            // Towards the edge of the cone and of the range more often than uniform.
            const float off = half * std::sqrt(std::sqrt(unit(rng))), around = 6.2831853f * unit(rng);
            // Tilts the axis by off, then turns it by around. The fourth root crowds samples to
            // the rim: a draw of 0.0625 already gives half of the half angle.
            const Vec3 dir = std::cos(off) * c.light_along + std::sin(off) * (std::cos(around) * side + std::sin(around) * up);
            // The cube root favours far distances, where the cone is wide: a draw of 0.125 lands
            // at half the range.
            const Vec3 p = c.light_at + dir * (c.range * std::cbrt(unit(rng)));
            const Vec4 q = view_proj * Vec4(p, 1);
            // Clipping is tested before the divide by w. A point behind the eye has a negative w,
            // which fails the x test here; after a divide it could pass for a visible one.
            if (q.z < -q.w || q.z > q.w || std::fabs(q.x) > q.w || std::fabs(q.y) > q.w) continue;
            ++shown;
            const Vec2 s = Vec2(q) / q.w;
            // An assertion rather than an expectation, so the first point outside ends the test
            // instead of printing up to thousands of them.
            ASSERT_TRUE(s.x >= r.lo.x && s.x <= r.hi.x && s.y >= r.lo.y && s.y <= r.hi.y)
                << "point " << p.x << ", " << p.y << ", " << p.z << " at " << s.x << ", " << s.y << " outside "
                << r.lo.x << ".." << r.hi.x << ", " << r.lo.y << ".." << r.hi.y;
        }
        // Guards against a loop that checked nothing because every point was clipped. For the cone
        // behind the eye it is the other way round: no sample may be visible, which confirms that
        // an empty rectangle is right.
        if (c.reach != Reach::Nothing) EXPECT_GT(shown, 100);
        else EXPECT_EQ(shown, 0);
    }
}

// Same idea with a box passed to spot_reach. Points are now drawn from the box and kept if the
// cone lights them, so the rectangle must cover what both share.
TEST(SpotReach, WithinABoxHoldsEveryPointOfTheBoxTheConeLightsInView) {
    // The flashlight beside the eye; the boxes of a room's surfaces around it.
    const Mat4 view_proj = gl_projection(60, 16.0f / 9.0f, 0.3f, 1000, Vec2(0)) * gl_view_matrix(Vec3(0, 1.6f, 0), Quat(1, 0, 0, 0));
    PlannedLight l;
    l.type = LightType::Spot;
    l.position = {0.25f, 1.4f, 0.1f};
    l.direction = kForward;
    l.range = 18;
    l.cos_outer = std::cos(glm::radians(25.0f));
    // The rectangle without a box, kept as the outer bound for the narrowed ones below.
    const ScreenRect cone = spot_reach(l, view_proj);
    struct Surface {
        const char* name;
        Box3 box;
        // False where cone and box share nothing: the wall behind lies opposite to the light's
        // direction, and the far one starts at z 19, 18.9 from the light whose range is 18.
        bool lit;
    };
    for (const Surface& c : {Surface{"the floor", {{-5, -0.1f, -1}, {5, 0, 20}}, true},
                             Surface{"the wall beside the eye", {{1, 0, -2}, {1.2f, 3, 12}}, true},
                             Surface{"a wall ahead", {{-5, 0, 6}, {5, 3, 6.2f}}, true},
                             Surface{"a table ahead", {{-0.4f, 0, 1.5f}, {0.4f, 0.8f, 2.5f}}, true},
                             Surface{"a wall behind", {{-5, 0, -3}, {5, 3, -2.8f}}, false},
                             Surface{"beyond the range", {{-5, 0, 19}, {5, 3, 19.2f}}, false}}) {
        SCOPED_TRACE(c.name);
        const ScreenRect r = spot_reach(l, view_proj, &c.box);
        if (!c.lit) {
            EXPECT_TRUE(r.empty());
            continue;
        }
        ASSERT_FALSE(r.empty());
        // Never wider than the cone's own rectangle.
        EXPECT_TRUE(r.lo.x >= cone.lo.x && r.lo.y >= cone.lo.y && r.hi.x <= cone.hi.x && r.hi.y <= cone.hi.y);
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> unit(0, 1);
        int shown = 0;
        for (int i = 0; i < 40000; ++i) {
            // Mixes each axis with its own draw, which spreads the points evenly through the box.
            const Vec3 p = glm::mix(c.box.min, c.box.max, Vec3(unit(rng), unit(rng), unit(rng)));
            const Vec3 d = p - l.position;
            // Keeps points short of the range and within 25 degrees of the axis; a larger cosine
            // means a smaller angle.
            if (glm::length(d) >= l.range || glm::dot(glm::normalize(d), l.direction) <= l.cos_outer) continue;
            const Vec4 q = view_proj * Vec4(p, 1);
            if (q.z < -q.w || q.z > q.w || std::fabs(q.x) > q.w || std::fabs(q.y) > q.w) continue;
            ++shown;
            const Vec2 s = Vec2(q) / q.w;
            ASSERT_TRUE(s.x >= r.lo.x && s.x <= r.hi.x && s.y >= r.lo.y && s.y <= r.hi.y)
                << "point " << p.x << ", " << p.y << ", " << p.z << " at " << s.x << ", " << s.y;
        }
        // Many samples miss the cone or the view, so the loop must prove that enough were left to
        // mean something.
        EXPECT_GT(shown, 50);
    }
    // The floor is lit only from a few metres out: its rectangle leaves out the bottom rows of the view.
    const Box3 floor{{-5, -0.1f, -1}, {5, 0, 20}};
    // The light hangs 1.4 above the floor's top, and the cone's lower edge, 25 degrees down, meets
    // it about 3 units ahead (1.4 / tan 25).
    EXPECT_GT(spot_reach(l, view_proj, &floor).lo.y, cone.lo.y + 0.005f);
}

// Bounds the size of the rectangle, since one that is far too large would still hold every lit
// point.
TEST(SpotReach, TheFlashlightsConeLeavesMostOfAWideScreenOut) {
    PlannedLight l;
    l.type = LightType::Spot;
    l.position = {0.2f, -0.2f, 0.3f};
    l.direction = kForward;
    l.range = 18;
    l.cos_outer = std::cos(glm::radians(25.0f));
    const ScreenRect r = spot_reach(l, gl_projection(60, 16.0f / 9.0f, 0.3f, 1000, Vec2(0)) * gl_view_matrix(Vec3(0), Quat(1, 0, 0, 0)));
    // Screen coordinates run from -1 to 1 on both axes, so the full view has area 4; a rectangle 1
    // wide and 2 high would be a share of 0.5.
    const float share = (r.hi.x - r.lo.x) * (r.hi.y - r.lo.y) / 4;
    EXPECT_LT(share, 0.55f);
    EXPECT_GT(share, 0.2f);
}

class ShadowReach : public PlanTest {};

// Plans a scene with a shadowing spot light and a plain point light, then checks what each opaque
// draw carries and what is left once the shadowing light is taken out.
TEST_F(ShadowReach, DrawsLitByTheShadowingLightKnowWhereTheyFallAndDropItOutsideItsReach) {
    auto object = [](const std::string& name, Vec3 at, json components, Vec3 scale = Vec3(1)) {
        return json{{"name", name}, {"position", {at.x, at.y, at.z}}, {"scale", {scale.x, scale.y, scale.z}},
                    {"components", std::move(components)}};
    };
    auto lit_box = [&](const std::string& name, Vec3 at, Vec3 scale) {
        return object(name, at, {{{"type", "MeshFilter"}, {"mesh", "box"}}, {{"type", "MeshRenderer"}, {"material", {{"kind", "lit"}}}}},
                      scale);
    };
    json cam = object("MainCamera", Vec3(0), {{{"type", "Camera"}, {"fov", 60}, {"clear", "color"}}});
    cam["tag"] = "MainCamera";
    // Only the torch asks for shadows. The lamp is there so that a light remains on the draws
    // after the torch is dropped.
    load({cam,
          object("Torch", {0.2f, -0.2f, 0.3f}, {{{"type", "Light"}, {"kind", "spot"}, {"range", 18}, {"spot_angle", 40}, {"shadows", true}}}),
          object("Lamp", {0, 1, 5}, {{{"type", "Light"}, {"kind", "point"}, {"range", 8}}}),
          lit_box("Wall", {0, 0, 8}, {30, 10, 0.2f}), lit_box("Crate", {0, -0.5f, 5}, Vec3(0.5f))});
    const ViewPlan& p = plan();
    ASSERT_GE(p.shadow.light, 0);
    EXPECT_FALSE(p.shadow_reach.whole() || p.shadow_reach.empty());
    // Asserted because the area checks below index both draws.
    ASSERT_EQ(p.opaque.size(), 2u);
    for (const PlannedDraw& d : p.opaque) {
        ASSERT_TRUE(d.variant.shadowed_spot);
        EXPECT_FALSE(d.screen.empty());
        const PlannedDraw without = without_shadowing_light(d);
        EXPECT_FALSE(without.variant.shadowed_spot);
        EXPECT_EQ(without.variant.point, d.variant.point);
        // Exactly one light goes, and the loop below compares slot by slot. With two lights, slot
        // 0 must match and slot 1 must become kNoLight, which holds only if the shadowing light
        // sits last in the draw's list.
        EXPECT_EQ(without.variant.light_count(), d.variant.light_count() - 1);
        // The other lights stay as they were, in their places.
        for (int k = 0; k < Renderer::kMaxObjectLights; ++k)
            EXPECT_EQ(without.lights[static_cast<std::size_t>(k)],
                      k < without.variant.light_count() ? d.lights[static_cast<std::size_t>(k)] : kNoLight);
    }
    // The wall spans the view; the crate lies well inside it.
    const auto area = [](const ScreenRect& r) { return (r.hi.x - r.lo.x) * (r.hi.y - r.lo.y); };
    // Taking the larger and the smaller area keeps the checks independent of the order in which
    // the plan lists the two draws.
    EXPECT_GT(std::max(area(p.opaque[0].screen), area(p.opaque[1].screen)), 3.9f);
    EXPECT_LT(std::min(area(p.opaque[0].screen), area(p.opaque[1].screen)), 0.5f);

    // Without a shadowing light nothing is split.
    tw.object("Torch").set_active(false);
    // The change is followed by a step and a fresh call to plan(), as p was taken while the torch
    // was still on. A whole reach is the neutral value, since no draw can lie outside it.
    tw.step();
    EXPECT_TRUE(plan().shadow_reach.whole());
}

}  // namespace
}  // namespace dh::test
