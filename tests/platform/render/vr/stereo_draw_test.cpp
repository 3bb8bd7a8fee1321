// The stereo view drawn offscreen: one white box straight ahead shows once in the middle of the
// frame without the viewer and once in the middle of each half with it.

#include <gtest/gtest.h>

#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/module.h"
#include "platform/render/renderer.h"
#include "platform/render/vr/stereo_viewer.h"
#include "platform/render/vr/vr_module.h"
#include "tests/platform/render/draw_fixture.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

constexpr int kW = 160, kH = 80;

const char* kScene = R"({"objects": [
  {"name": "MainCamera", "tag": "MainCamera", "components": [{"type": "Camera", "clear": "color", "background": [0, 0, 0, 1]}]},
  {"name": "Box", "position": [0, 0, 5], "components": [{"type": "MeshFilter", "mesh": "box"},
     {"type": "MeshRenderer", "material": {"kind": "unlit"}}]},
  {"name": "Cardboard", "active": false, "components": [{"type": "StereoViewer", "sensors": false, "mouse_look": false,
     "distortion": [0, 0]}]}]})";

class StereoDraw : public ::testing::Test {
protected:
    void SetUp() override {
        register_vr_components();
        renderer = install_drawing(tw, kW, kH);
        ASSERT_TRUE(renderer && renderer->drawing());
        tw.load(kScene);
    }
    Image frame() {
        tw.step();
        return renderer->read_frame();
    }
    bool white(const Image& img, int x, int y) { return img.at(x, y)[0] > 200; }
    TestWorld tw;
    Renderer* renderer = nullptr;
};

TEST_F(StereoDraw, ViewerSplitsTheFrameIntoTwoEyeImages) {
    Image img = frame();
    EXPECT_TRUE(white(img, kW / 2, kH / 2));
    EXPECT_FALSE(white(img, kW / 4, kH / 2));

    tw.object("Cardboard").set_active(true);
    img = frame();
    EXPECT_TRUE(white(img, kW / 4, kH / 2));
    EXPECT_TRUE(white(img, 3 * kW / 4, kH / 2));
    EXPECT_FALSE(white(img, kW / 2, kH / 2));
    // The eyes sit apart, so each sees the box a little towards the nose.
    int left_sum = 0, right_sum = 0, left_n = 0, right_n = 0;
    for (int x = 0; x < kW / 2; ++x)
        if (white(img, x, kH / 2)) left_sum += x, ++left_n;
    for (int x = kW / 2; x < kW; ++x)
        if (white(img, x, kH / 2)) right_sum += x - kW / 2, ++right_n;
    ASSERT_GT(left_n, 0);
    ASSERT_GT(right_n, 0);
    EXPECT_GE(left_sum / left_n, right_sum / right_n);

    tw.object("Cardboard").set_active(false);
    img = frame();
    EXPECT_TRUE(white(img, kW / 2, kH / 2));
    EXPECT_FALSE(white(img, kW / 4, kH / 2));
}

TEST_F(StereoDraw, LensDistortionShrinksEachImageTowardsItsEdges) {
    tw.object("Box").placement().set_local_scale({3, 1, 1});  // reaching half way to the eye's edge
    tw.object("Cardboard").set_active(true);
    auto width_of_box = [&](const Image& img) {
        int n = 0;
        for (int x = 0; x < kW / 2; ++x) n += white(img, x, kH / 2);
        return n;
    };
    const int flat = width_of_box(frame());
    tw.get<StereoViewer>("Cardboard").distortion = {0.5f, 0.3f};
    const Image bent = frame();
    EXPECT_TRUE(white(bent, kW / 4, kH / 2));
    EXPECT_TRUE(white(bent, 3 * kW / 4, kH / 2));
    EXPECT_LT(width_of_box(bent), flat * 0.9);
    // The corners fall outside the lens: black.
    EXPECT_EQ(bent.at(0, 0)[0], 0);
    EXPECT_EQ(bent.at(kW - 1, kH - 1)[0], 0);
}

// A view clears its viewport unless the frame's own clear left it as the view would: a second
// view over the same pixels, or a background of a colour, clears.
TEST_F(StereoDraw, AViewClearsWhatAnEarlierViewDrewAndToItsOwnBackground) {
    renderer->set_view_pass([&](Renderer& r) {
        RenderView v = r.camera_view(*r.main_camera());
        r.draw_view(v);             // the box in the middle
        v.position = {0, 0, 10};    // past it, looking away
        r.draw_view(v);
    });
    Image img = frame();
    EXPECT_FALSE(white(img, kW / 2, kH / 2));
    renderer->set_view_pass({});
    tw.get<Camera>("MainCamera").background = {1, 0, 0, 1};
    img = frame();
    EXPECT_TRUE(white(img, kW / 2, kH / 2));
    EXPECT_EQ(img.at(2, 2), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
}

TEST_F(StereoDraw, BothEyesShareOneShadowMapDrawnOncePerFrame) {
    tw.load(R"({"objects": [
      {"name": "MainCamera", "tag": "MainCamera", "position": [0, 3, 0], "rotation": [40, 0, 0],
         "components": [{"type": "Camera", "clear": "color", "background": [0, 0, 0, 1]}]},
      {"name": "Env", "components": [{"type": "Environment", "ambient": [0, 0, 0, 1]}]},
      {"name": "Floor", "position": [0, -1, 4], "components": [{"type": "MeshFilter", "mesh": "plane"},
         {"type": "MeshRenderer", "material": {"kind": "lit"}}]},
      {"name": "Box", "position": [0, 0, 4], "scale": [0.6, 0.6, 0.6], "components": [{"type": "MeshFilter", "mesh": "box"},
         {"type": "MeshRenderer", "material": {"kind": "lit"}}]},
      {"name": "Flashlight", "position": [0.5, 3, 2], "rotation": [60, -10, 0], "components": [{"type": "Light",
         "kind": "spot", "range": 15, "spot_angle": 70, "intensity": 3, "shadows": true}]},
      {"name": "Cardboard", "components": [{"type": "StereoViewer", "sensors": false, "mouse_look": false,
         "distortion": [0, 0]}]}]})");
    const Image both = frame();
    EXPECT_EQ(renderer->stats().shadow_maps, 1);
    EXPECT_GT(renderer->stats().shadow_casters, 0);

    // The right eye drawn on its own, with a shadow map of its own, looks the same.
    StereoViewer& viewer = tw.get<StereoViewer>("Cardboard");
    renderer->set_view_pass([&](Renderer& r) {
        r.draw_view(viewer.eye_views(r.camera_view(*r.main_camera()), r.frame_width(), r.frame_height())[1]);
    });
    const Image right = frame();
    EXPECT_EQ(renderer->stats().shadow_maps, 1);
    int lit = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = kW / 2; x < kW; ++x) {
            ASSERT_EQ(both.at(x, y), right.at(x, y)) << x << "," << y;
            lit += both.at(x, y)[0] > 40;
        }
    EXPECT_GT(lit, kW * kH / 8);
    // And the shadow is there to see: without it the right eye's picture changes.
    tw.get<Light>("Flashlight").shadows = false;
    const Image unshadowed = frame();
    EXPECT_EQ(renderer->stats().shadow_maps, 0);
    int changed = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = kW / 2; x < kW; ++x) changed += unshadowed.at(x, y) != right.at(x, y);
    EXPECT_GT(changed, 20);
}

}  // namespace
}  // namespace dh::test
