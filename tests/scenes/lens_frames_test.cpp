// The phone-VR viewer's lens pass with its shortcuts (the eyes drawn into a target the lens
// samples, no lens shader where it shows black) draws the same frames, byte for byte, as the
// eyes drawn into the frame, copied and bent whole: in both VR play scenes and in the benchmark
// house from each of its views, on even and odd frame sizes, for strong, weak and negative
// coefficients. Under a render scale the lens bends the smaller picture into the whole frame.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/render/renderer.h"
#include "platform/render/vr/lens_warp.h"
#include "platform/render/vr/stereo_viewer.h"
#include "platform/scene/object.h"
#include "tests/scenes/shipped_scene.h"

namespace dh::test {
namespace {

struct Pair {
    Image quick, whole;
};

Pair draw_both_ways(TestWorld& tw, Renderer& renderer, StereoViewer& viewer) {
    Pair p;
    viewer.lens_shortcuts = true;
    renderer.render(tw.world());
    p.quick = renderer.read_frame();
    viewer.lens_shortcuts = false;
    renderer.render(tw.world());
    p.whole = renderer.read_frame();
    viewer.lens_shortcuts = true;
    return p;
}

class LensScene : public ::testing::TestWithParam<const char*> {};

TEST_P(LensScene, FramesAreTheSameWithTheLensShortcuts) {
    TestWorld tw{0.02};
    tw->app().set_screen_size(320, 180);
    load_shipped_scene(tw, GetParam(), true, 320, 180);
    Renderer* renderer = Renderer::of(tw.world());
    ASSERT_TRUE(renderer && renderer->drawing());
    float look = 0;
    bool down = false;
    tw->set_input_feed([&](World& w) {
        w.input().set_pointer_position({160, 90});
        w.input().set_pointer_button(0, down);
        w.input().set_axis(Axis::MouseX, look);
    });
    tw.run_for(2.3);
    down = true;  // a tap of the viewer's button: the flashlight
    tw.step();
    down = false;
    tw.step();
    StereoViewer* viewer = StereoViewer::active(tw.world());
    ASSERT_NE(viewer, nullptr);
    for (int turn = 0; turn < 6; ++turn) {
        SCOPED_TRACE(testing::Message() << "turn " << turn);
        look = turn % 2 ? -7.0f : 11.0f;
        tw.step();
        look = 0;
        tw.step(10);
        const Pair p = draw_both_ways(tw, *renderer, *viewer);
        ASSERT_FALSE(p.quick.rgba.empty());
        EXPECT_TRUE(p.quick.rgba == p.whole.rgba);
    }
}

INSTANTIATE_TEST_SUITE_P(Vr, LensScene, ::testing::Values("VR Cardboard", "VR Stairway"),
                         [](const auto& info) { return std::string(info.param).substr(3); });

TEST(Lens, TheBenchmarkHouseLooksTheSameWithTheLensShortcutsAtAnySizeAndStrength) {
    for (auto [w, h] : {std::pair{640, 360}, std::pair{333, 187}}) {
        TestWorld tw{0.02};
        load_shipped_scene(tw, "scenes/bench/house.json", true, w, h);
        Renderer* renderer = Renderer::of(tw.world());
        ASSERT_TRUE(renderer && renderer->drawing());
        StereoViewer& viewer = tw.world().create_object("Viewer").add<StereoViewer>();
        Placement& eye = tw.object("MainCamera").placement();
        const std::vector<BenchHouseView> views = bench_house_views(eye.position());
        const Vec2 strengths[] = {{0.22f, 0.24f}, {0.5f, 0.3f}, {0, 0.9f}, {0.05f, 0}, {-0.1f, 0.05f}};
        for (std::size_t i = 0; i < views.size(); ++i) {
            const Vec2 k = strengths[i % std::size(strengths)];
            SCOPED_TRACE(testing::Message() << w << "x" << h << ", view " << i << ", k " << k.x << " " << k.y);
            viewer.distortion = k;
            eye.set_position(views[i].at);
            eye.set_euler_angles(views[i].euler);
            tw.step();
            const Pair p = draw_both_ways(tw, *renderer, viewer);
            ASSERT_FALSE(p.quick.rgba.empty());
            EXPECT_TRUE(p.quick.rgba == p.whole.rgba);
        }
    }
}

TEST(Lens, CoverageLeavesOutMostOfWhatShowsBlackAndSplitsAtTheEyes) {
    const std::vector<LensRect> rects = lens_coverage(1280, 720, {0.22f, 0.24f});
    long long area = 0;
    for (const LensRect& r : rects) {
        area += static_cast<long long>(r.width) * r.height;
        EXPECT_TRUE(r.x + r.width <= 640 || r.x >= 640) << r.x << "+" << r.width;
    }
    EXPECT_LT(area, 1280LL * 720 * 3 / 4);
    EXPECT_GT(area, 1280LL * 720 / 2);
    EXPECT_EQ(lens_coverage(1280, 720, {-0.1f, 0.2f}), (std::vector<LensRect>{{0, 0, 1280, 720}}));
    EXPECT_TRUE(lens_coverage(0, 720, {0.2f, 0.2f}).empty());
}

TEST(Lens, UnderARenderScaleTheLensBendsTheSmallerPictureIntoTheWholeFrame) {
    TestWorld tw{0.02};
    load_shipped_scene(tw, "scenes/bench/house.json", true, 640, 360);
    Renderer* renderer = Renderer::of(tw.world());
    ASSERT_TRUE(renderer && renderer->drawing());
    tw.world().create_object("Viewer").add<StereoViewer>();
    tw.step(3);
    const Image full = renderer->read_frame();
    renderer->set_render_scale(0.5f);
    tw.step();
    const Image half = renderer->read_frame();
    ASSERT_EQ(half.width, 640);
    ASSERT_EQ(half.height, 360);
    // The lens's black surround is the same; inside it the picture is the same but softer.
    long long differ_black = 0, diff = 0, inside = 0;
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 640; ++x) {
            const auto a = full.at(x, y), b = half.at(x, y);
            const bool black_a = a[0] == 0 && a[1] == 0 && a[2] == 0, black_b = b[0] == 0 && b[1] == 0 && b[2] == 0;
            if (black_a != black_b) ++differ_black;
            if (!black_a) {
                ++inside;
                for (int c = 0; c < 3; ++c) diff += std::abs(a[c] - b[c]);
            }
        }
    ASSERT_GT(inside, 640 * 360 / 2);
    EXPECT_LT(differ_black, 640 * 360 / 100);
    EXPECT_LT(static_cast<double>(diff) / (3.0 * static_cast<double>(inside)), 6.0);
}

}  // namespace
}  // namespace dh::test
