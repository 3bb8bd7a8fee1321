// The shadowing light's reach on the screen leaves the picture as it was: frames of the house
// (scene 1) with the flashlight on and of the benchmark house, drawn with opaque draws split at
// the reach and drawn whole, are the same, byte for byte, at every place of the walk; and most
// views split.

#include <gtest/gtest.h>

#include "platform/physics/character_body.h"
#include "platform/physics/mouse_look.h"
#include "platform/render/renderer.h"
#include "platform/scene/object.h"
#include "tests/scenes/shipped_scene.h"

namespace dh::test {
namespace {

// One view drawn twice from the same world state. The count of split draws belongs to the first
// drawing only and is stored beside the images because the renderer's stats change with the next
// render.
struct Pair {
    Image split, whole;
    int split_draws = 0;
};

// Renders the world twice with no step in between, so nothing moves and the reach switch is the
// only difference between the two images. The switch is on again at return, ready for the next
// view.
Pair draw_both_ways(TestWorld& tw, Renderer& renderer) {
    Pair p;
    renderer.set_light_reach(true);
    renderer.render(tw.world());
    p.split = renderer.read_frame();
    p.split_draws = renderer.stats().split_draws;
    renderer.set_light_reach(false);
    renderer.render(tw.world());
    p.whole = renderer.read_frame();
    // Proves that the second image really was drawn whole. If the switch did nothing, the two
    // images would match without showing anything.
    EXPECT_EQ(renderer.stats().split_draws, 0);
    renderer.set_light_reach(true);
    return p;
}

TEST(LightReach, TheHouseLooksTheSameWithTheFlashlightsDrawsSplitAtItsReach) {
    TestWorld tw{0.05};
    load_house_with_flashlight(tw, 320, 180);
    Renderer* renderer = Renderer::of(tw.world());
    ASSERT_TRUE(renderer && renderer->drawing());

    struct View {
        const char* name;
        Vec3 at;
        float yaw, pitch;
    };
    auto& body = tw.get<CharacterBody>("Player");
    auto& look = tw.get<MouseLook>("Player");
    int split = 0, views = 0;
    for (const View& v : {View{"grounds, towards the house", {0, 0.1f, -20}, 0, 0},
                          View{"the porch, down at the steps", {0, 0.15f, 8}, 0, 35},
                          View{"hall", {0, 0.15f, 11}, 0, 0}, View{"hall, out of the front door", {0, 0.15f, 14}, 180, 0},
                          View{"chain room, up at the ceiling", {4, 0.15f, 13.7f}, 90, -40},
                          View{"stair hall", {-4, 0.15f, 13.7f}, -90, 10},
                          View{"corridor", {0, 0.15f, 19}, 0, 0}, View{"corridor, along the wall", {0.6f, 0.15f, 24}, 80, 0},
                          View{"television room", {-2, 0.15f, 20.5f}, -90, 0},
                          View{"baby's room, down at the floor", {2, 0.15f, 21.7f}, 90, 60},
                          View{"key's room", {2, 0.15f, 28.7f}, 90, 0},
                          View{"beyond the final door", {0, 0.15f, 33}, 0, 0}}) {
        SCOPED_TRACE(v.name);
        body.set_position(v.at);
        look.look(v.yaw, v.pitch);
        // The world has to run after the move so that the new place and turn are taken up before
        // both images are drawn.
        tw.step(3);
        const Pair p = draw_both_ways(tw, *renderer);
        // Two empty images would compare equal, so a frame without pixels has to fail first.
        ASSERT_FALSE(p.split.rgba.empty());
        EXPECT_TRUE(p.split.rgba == p.whole.rgba);
        ++views;
        // Counts views, not draws: a view with seven split draws adds one, and a view with none
        // adds zero.
        split += p.split_draws > 0 ? 1 : 0;
    }
    // With the twelve views above, at least ten must have split a draw. Otherwise the equal images
    // would say little about splitting.
    EXPECT_GE(split, views - 2) << "the flashlight's draws split in most views";
}

TEST(LightReach, TheBenchmarkHouseLooksTheSameWithItsDrawsSplitAtTheFlashlightsReach) {
    TestWorld tw{0.02};
    load_shipped_scene(tw, "scenes/bench/house.json", true, 640, 360);
    Renderer* renderer = Renderer::of(tw.world());
    ASSERT_TRUE(renderer && renderer->drawing());
    Placement& eye = tw.object("MainCamera").placement();
    // Copied before the loop moves the camera, since the views are built from where it first
    // stood.
    const Vec3 start = eye.position();
    int split = 0;
    for (const BenchHouseView& v : bench_house_views(start)) {
        SCOPED_TRACE(testing::Message() << v.at.x << ", " << v.at.z << " turned " << v.euler.x << ", " << v.euler.y);
        eye.set_position(v.at);
        eye.set_euler_angles(v.euler);
        tw.step();
        const Pair p = draw_both_ways(tw, *renderer);
        ASSERT_FALSE(p.split.rgba.empty());
        EXPECT_TRUE(p.split.rgba == p.whole.rgba);
        split += p.split_draws > 0 ? 1 : 0;
    }
    // bench_house_views gives seven views, so at most two may go without a split draw.
    EXPECT_GE(split, 5);
}

}  // namespace
}  // namespace dh::test
