// Room-by-room visibility leaves the picture as it was: frames of the house (scene 1) and of the
// benchmark house drawn with their rooms marked and with the markers switched off are the same,
// byte for byte, at every place of the walk, looking into rooms, out of the front door and at the
// house from the grounds; and indoors the rooms behind walls are left out.

#include <gtest/gtest.h>

#include "platform/physics/character_body.h"
#include "platform/physics/mouse_look.h"
#include "platform/render/renderer.h"
#include "platform/scene/object.h"
#include "tests/scenes/shipped_scene.h"

namespace dh::test {
namespace {

/// The frame drawn again as it stands, with the markers under `visibility` on and then off.
struct Pair {
    Image with, without;
    int unseen = 0;
};

Pair draw_both_ways(TestWorld& tw, Renderer& renderer, const std::string& visibility) {
    Pair p;
    renderer.render(tw.world());
    p.with = renderer.read_frame();
    p.unseen = renderer.stats().unseen;
    tw.object(visibility).set_active(false);
    renderer.render(tw.world());
    p.without = renderer.read_frame();
    tw.object(visibility).set_active(true);
    return p;
}

TEST(RoomVisibility, TheHouseLooksTheSameWithItsRoomsMarkedAndLeavesOutWhatWallsHide) {
    TestWorld tw{0.05};
    load_house_with_flashlight(tw, 320, 180);
    Renderer* renderer = Renderer::of(tw.world());
    ASSERT_TRUE(renderer && renderer->drawing());

    auto& body = tw.get<CharacterBody>("Player");
    auto& look = tw.get<MouseLook>("Player");
    int indoor_unseen = 0;
    for (const HousePlace& v : house_walk()) {
        SCOPED_TRACE(v.name);
        body.set_position(v.at);
        look.look(v.yaw, 0);
        tw.step(3);
        const Pair p = draw_both_ways(tw, *renderer, "House/Visibility");
        ASSERT_FALSE(p.with.rgba.empty());
        EXPECT_TRUE(p.with.rgba == p.without.rgba);
        if (v.indoors) indoor_unseen += p.unseen > 0 ? 1 : 0;
    }
    EXPECT_GE(indoor_unseen, 12) << "indoors, most views leave rooms out";
}

TEST(RoomVisibility, TheBenchmarkHouseLooksTheSameWithItsRoomsMarked) {
    TestWorld tw{0.02};
    load_shipped_scene(tw, "scenes/bench/house.json", true, 320, 180);
    Renderer* renderer = Renderer::of(tw.world());
    ASSERT_TRUE(renderer && renderer->drawing());
    Placement& eye = tw.object("MainCamera").placement();
    const Vec3 start = eye.position();
    for (const BenchHouseView& v : bench_house_views(start)) {
        eye.set_position(v.at);
        eye.set_euler_angles(v.euler);
        tw.step();
        const Pair p = draw_both_ways(tw, *renderer, "Visibility");
        ASSERT_FALSE(p.with.rgba.empty());
        EXPECT_TRUE(p.with.rgba == p.without.rgba) << v.at.x << ", " << v.at.z;
    }
}

}  // namespace
}  // namespace dh::test
