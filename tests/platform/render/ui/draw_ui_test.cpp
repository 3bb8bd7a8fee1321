// The screen UI drawn over real frames: the offscreen GL context of the renderer, Mesa's
// software rasteriser, pixels read back.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/module.h"
#include "platform/render/renderer.h"
#include "platform/render/ui/debug_overlay.h"
#include "platform/render/ui/gui.h"
#include "platform/render/ui/screen_control.h"
#include "platform/render/ui/text_element.h"
#include "platform/render/ui/ui_system.h"
#include "tests/platform/render/draw_fixture.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

constexpr int kW = 160, kH = 120;

// Turns a linear value into the sRGB byte expected in the frame, with the standard's straight part
// near black. Half intensity becomes 188, not 128, so a blend done on encoded values would miss
// the expected result.
int encoded(float linear) {
    const float s = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1 / 2.4f) - 0.055f;
    return static_cast<int>(std::lround(s * 255));
}

/// Pixels in a rectangle whose channel c is at least `min`.
int count(const Image& img, int x0, int y0, int x1, int y1, int c, int min) {
    // The right and bottom edges are excluded. Each comparison adds 0 or 1, so a `min` of 1 counts
    // the pixels where the channel is not zero.
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += img.at(x, y)[static_cast<std::size_t>(c)] >= min;
    return n;
}

// Draws a box from (100, 70) to (150, 110) in the GUI pass, for the test that needs something over
// the screen UI.
struct BoxGui : Behaviour {
    void on_gui() override { gui(world()).box({100, 70, 50, 40}, ""); }
};

// The camera clears to black and there is nothing else to see, so any colour in a frame comes from
// the UI. `objects` needs no leading comma.
std::string scene(const std::string& objects) {
    return R"({"objects": [{"name": "MainCamera", "tag": "MainCamera", "components": [
        {"type": "Camera", "clear": "color", "background": [0, 0, 0, 1]}]})" +
           (objects.empty() ? "" : ", " + objects) + "]}";
}

class DrawUi : public ::testing::Test {
protected:
    // BoxGui has to be registered before a scene that names it is loaded.
    void SetUp() override {
        ComponentRegistry::instance().add<BoxGui>("BoxGui");
        renderer = install_drawing(tw, kW, kH);
        ASSERT_TRUE(renderer && renderer->drawing());
        UiSystem::of(tw.world()).set_reference_resolution({kW, kH});  // layouts below are in frame pixels
    }
    // Loads, steps and reads back in one go; the components can still be looked up afterwards to
    // change them or ask for their rectangles.
    Image draw(const std::string& objects, int frames = 2) {
        tw.load(scene(objects));
        tw.step(frames);
        return renderer->read_frame();
    }
    TestWorld tw;
    Renderer* renderer = nullptr;
};

TEST_F(DrawUi, TextAppearsWhereItIsAnchored) {
    const Image img = draw(R"(
      {"name": "TL", "components": [{"type": "TextElement", "text": "MMM", "size": 30, "anchor": "top_left",
         "offset": [4, 4]}]},
      {"name": "BR", "components": [{"type": "TextElement", "text": "MMM", "size": 30, "anchor": "bottom_right",
         "color": [1, 0, 0, 1]}]})");
    const ScreenRect tl = tw.get<TextElement>("TL").rect(), br = tw.get<TextElement>("BR").rect();
    // The checks for empty space below rely on the two blocks standing apart.
    ASSERT_LT(tl.right(), kW / 2.0f);
    // White strokes inside the top-left block, red ones inside the bottom-right block.
    EXPECT_GT(count(img, int(tl.x), int(tl.y), int(tl.right()), int(tl.bottom()), 1, 200), 60);
    EXPECT_GT(count(img, int(br.x), int(br.y), int(br.right()), int(br.bottom()), 0, 200), 60);
    // Red text has no green at any coverage, so a low limit of 30 catches white or tinted strokes,
    // soft edges included.
    EXPECT_EQ(count(img, int(br.x), int(br.y), int(br.right()), int(br.bottom()), 1, 30), 0);
    // Nothing between them.
    EXPECT_EQ(count(img, 0, int(tl.bottom()) + 2, kW, int(br.y) - 2, 0, 30), 0);
    EXPECT_EQ(count(img, int(tl.right()) + 2, 0, kW, int(br.y) - 2, 0, 30), 0);
}

TEST_F(DrawUi, TextAlphaFadesItAndZeroHidesIt) {
    Image img = draw(R"({"name": "T", "components": [{"type": "TextElement", "text": "MMM", "size": 40,
        "color": [1, 1, 1, 0.5]}]})");
    const ScreenRect r = tw.get<TextElement>("T").rect();
    // Edge pixels of a glyph are only partly covered and come out darker, so the brightest one
    // shows the text's true alpha.
    int brightest = 0;
    for (int y = int(r.y); y < int(r.bottom()); ++y)
        for (int x = int(r.x); x < int(r.right()); ++x) brightest = std::max<int>(brightest, img.at(x, y)[0]);
    EXPECT_NEAR(brightest, encoded(0.5f), 3);  // blended in linear light over black
    tw.get<TextElement>("T").set_color({1, 1, 1, 0});
    tw.step();
    img = renderer->read_frame();
    EXPECT_EQ(count(img, 0, 0, kW, kH, 0, 1), 0);
}

TEST_F(DrawUi, HalfTransparentImageAndControlsBlendOverTheFrame) {
    const Image img = draw(R"(
      {"name": "Veil", "components": [{"type": "Image", "anchor": "stretch", "color": [1, 1, 1, 0.5]}]},
      {"name": "Go", "components": [{"type": "ScreenControl", "anchor": "top_left", "size": [40, 30],
         "color": [0, 0, 1, 1]}]})");
    const auto veil = img.at(120, 100);
    EXPECT_NEAR(veil[0], encoded(0.5f), 2);
    EXPECT_NEAR(veil[2], encoded(0.5f), 2);
    const auto control = img.at(20, 15);
    // The opaque control hides the white veil completely: any of it showing through would put red
    // into this pixel.
    EXPECT_EQ(control[2], 255);
    EXPECT_EQ(control[0], 0);
}

TEST_F(DrawUi, GuiPassDrawsOverTheScreenUi) {
    const Image img = draw(R"(
      {"name": "Veil", "components": [{"type": "Image", "anchor": "stretch", "color": [1, 0, 0, 1]}]},
      {"name": "G", "components": [{"type": "BoxGui"}]})");
    // The box (dark grey at 75 %) covers the red veil in its corner only.
    const auto in_box = img.at(125, 90), outside = img.at(50, 50);
    EXPECT_EQ(outside[0], 255);
    EXPECT_LT(in_box[0], 180);
    // Green comes from the box alone, as the veil has none: 0.1 at 75 % is 0.075 linear, or 77 as
    // a byte. Red keeps a quarter of the veil and lands near 154, below the 180 above.
    EXPECT_NEAR(in_box[1], encoded(0.1f * 0.75f), 3);
}

TEST_F(DrawUi, DebugLinesShowInDevelopmentBuildsOnly) {
    tw.load(scene(""));
    // Adds the line anew on each call, because without a duration it lasts for one frame only. It
    // then counts green pixels in a strip 20 wide and 6 high around the middle row.
    auto green_rows = [&] {
        debug_line(tw.world(), {-1, 0, 5}, {1, 0, 5}, {0, 1, 0, 1});
        tw.step();
        return count(renderer->read_frame(), 70, kH / 2 - 3, 90, kH / 2 + 3, 1, 200);
    };
    // The strip is 20 pixels wide, so a line one pixel high must cross it without a gap to reach
    // this count.
    EXPECT_GE(green_rows(), 20);  // one pixel high, across the middle
    tw->app().set_development(false);
    EXPECT_EQ(green_rows(), 0);
}

}  // namespace
}  // namespace dh::test
