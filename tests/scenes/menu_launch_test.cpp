// The menu as the game launches it: its texts' faces are made on a worker while the renderer
// compiles, its first frame is the same however far the worker got, and nothing is compiled or
// uploaded in the frames after it.

#include <gtest/gtest.h>

#include "platform/render/renderer.h"
#include "platform/render/ui/ui_system.h"
#include "tests/scenes/shipped_scene.h"

namespace dh::test {
namespace {

constexpr int kW = 320, kH = 180;

/// The menu's first frame, after waiting for the faces' worker or not; the later frames make nothing.
Image first_frame(bool wait_for_faces) {
    TestWorld tw;
    load_shipped_scene(tw, "0", true, kW, kH);
    Renderer* renderer = Renderer::of(tw.world());
    if (!renderer || !renderer->drawing()) return {};
    UiSystem& ui = UiSystem::of(tw.world());
    if (wait_for_faces) ui.wait_for_faces();
    tw.step();
    Image first = renderer->read_frame();
    for (int frame = 2; frame <= 30; ++frame) {
        tw.step();
        EXPECT_EQ(renderer->stats().first_uses, 0) << "frame " << frame;
        EXPECT_EQ(ui.first_uses(), 0) << "frame " << frame;
    }
    return first;
}

TEST(MenuLaunch, TheFirstFrameIsTheSameWhereverTheFacesWereMadeAndNothingIsMadeAfterIt) {
    const Image raced = first_frame(false);
    const Image waited = first_frame(true);
    ASSERT_EQ(raced.width, kW);
    ASSERT_EQ(raced.height, kH);
    EXPECT_TRUE(raced.rgba == waited.rgba) << "the menu's first frame differs";
    // Something of the title shows: a bright red pixel in the upper half.
    int red = 0;
    for (int y = 0; y < kH / 2; ++y)
        for (int x = 0; x < kW; ++x) red += raced.at(x, y)[0] > 150 && raced.at(x, y)[1] < 100;
    EXPECT_GT(red, 50);
}

}  // namespace
}  // namespace dh::test
