/*
 * Checks where screen elements end up and what is drawn for them: anchors, scaling from a
 * reference resolution, measured and wrapped text, and the order of the draw list. The first tests
 * call the geometry functions directly with numbers; later ones load a scene, read each element's
 * rect and compare it with the glyphs and rectangles from build_screen. Rects are read straight
 * after a load or a screen size change, with no frame in between, so they must follow the current
 * size at once. Expected text widths come from the font itself, since they depend on its metrics.
 */
#include <algorithm>
#include <cmath>

#include "platform/render/ui/image.h"
#include "tests/platform/render/ui/ui_fixture.h"

namespace dh::test {
namespace {

using Calls = std::vector<std::string>;

TEST(ScreenLayout, AnchorsHangTheElementsMatchingCornerOnTheScreensPoint) {
    struct Case {
        Anchor anchor;
        ScreenRect expected;
    };
    // A 200 x 50 element with offset (10, 20) on an 800 x 600 screen.
    const Case cases[] = {
        {Anchor::TopLeft, {10, 20, 200, 50}},       {Anchor::Top, {310, 20, 200, 50}},
        {Anchor::TopRight, {610, 20, 200, 50}},     {Anchor::Left, {10, 295, 200, 50}},
        {Anchor::Centre, {310, 295, 200, 50}},      {Anchor::Right, {610, 295, 200, 50}},
        {Anchor::BottomLeft, {10, 570, 200, 50}},   {Anchor::Bottom, {310, 570, 200, 50}},
        {Anchor::BottomRight, {610, 570, 200, 50}}, {Anchor::Stretch, {10, 20, 780, 560}},
        // The eyes' anchors centre the element on the centre of each half.
        {Anchor::LeftEye, {110, 295, 200, 50}},     {Anchor::RightEye, {510, 295, 200, 50}},
    };
    // For BottomRight, x is 800 - 200 + 10 = 610 and y is 600 - 50 + 20 = 570. Stretch ignores the
    // size and insets both sides by the offset: 800 - 2 * 10 = 780 wide, 600 - 2 * 20 = 560 high.
    // LeftEye centres on x 200, giving 200 - 100 + 10 = 110.
    for (const Case& c : cases) {
        EXPECT_EQ(anchored_rect(c.anchor, {10, 20}, {200, 50}, {800, 600}), c.expected)
            << FieldCodec<Anchor>::write(c.anchor).dump();
    }
}

TEST(ScreenLayout, RectanglesExcludeTheirRightAndBottomEdges) {
    // Covers x from 10 up to but not including 40, and y from 20 up to 60. With half-open edges, a
    // point on the border of two adjoining rectangles belongs to just one.
    const ScreenRect r{10, 20, 30, 40};
    EXPECT_TRUE(r.contains({10, 20}));
    EXPECT_TRUE(r.contains({39.9f, 59.9f}));
    EXPECT_FALSE(r.contains({40, 30}));
    EXPECT_FALSE(r.contains({20, 60}));
    // Only y is flipped: 600 - 590 = 10.
    EXPECT_EQ(pointer_to_screen({5, 590}, 600), Vec2(5, 10));
}

const char* kTexts = R"({"objects": [
  {"name": "Width", "components": [{"type": "TextElement", "text": "width: 1280", "anchor": "top_right",
     "offset": [-8, 8], "size": 20}]},
  {"name": "Loading", "components": [{"type": "TextElement", "text": "Cargando... Loading...",
     "color": [1, 0.5, 0, 1], "anchor": "bottom", "size": 32}]},
  {"name": "Logo", "components": [{"type": "Image", "anchor": "top_left", "size": [64, 32], "color": [1, 0, 0, 0.5]}]}
]})";

class TextElements : public UiTest {
protected:
    // No frame is stepped, so these tests see the elements as the load left them.
    void SetUp() override { tw.load(kTexts); }
};

TEST_F(TextElements, BlockIsMeasuredAndAnchored) {
    const TextElement& w = tw.get<TextElement>("Width");
    const ScreenRect r = w.rect();
    // With a right-hand anchor the negative offset moves the block inwards, so its right edge is
    // at 800 - 8 = 792 whatever the text measures.
    EXPECT_EQ(r.right(), kWidth - 8);
    EXPECT_EQ(r.y, 8);
    EXPECT_EQ(r.height, w.face().line_height());
    EXPECT_GT(r.width, 80);  // eleven characters at 20 px

    const ScreenRect l = tw.get<TextElement>("Loading").rect();
    // Loading has no offset, so it touches the bottom edge. The centre is allowed one pixel for
    // rounding.
    EXPECT_EQ(l.bottom(), kHeight);
    EXPECT_NEAR(l.centre().x, kWidth / 2, 1);
}

TEST_F(TextElements, GlyphsStayInsideTheBlockAndFollowTextAndColour) {
    TextElement& l = tw.get<TextElement>("Loading");
    auto item_of = [&](const std::string& text) -> const DrawItem* {
        // Static so that the returned pointer outlives the call. The next call replaces the list,
        // so an item must be fetched again and not kept across calls.
        static DrawList list;
        list = ui().build_screen();
        for (const DrawItem& it : list.items())
            if (it.kind == DrawItem::Kind::Text && it.text == text) return &it;
        return nullptr;
    };
    const DrawItem* item = item_of("Cargando... Loading...");
    // An assertion that ends the test, because the lines below dereference the item.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->glyphs.size(), 21u);  // spaces draw nothing
    const ScreenRect r = l.rect();
    for (const GlyphQuad& g : item->glyphs) {
        // Two pixels of slack sideways, since a glyph's shape may reach slightly past its advance
        // width. Vertically the line height has to contain it.
        EXPECT_GE(g.x0, r.x - 2);
        EXPECT_LE(g.x1, r.right() + 2);
        EXPECT_GE(g.y0, r.y);
        EXPECT_LE(g.y1, r.bottom());
    }
    EXPECT_EQ(item->color, (Color{1, 0.5f, 0, 1}));

    // Taken before the text changes, to compare with the shorter text's block.
    const float wide = r.width;
    l.set_text("Loading...");
    Color c = l.color();
    c.a = 0.25f;
    l.set_color(c);
    // Looks the item up by its new text, which also shows that the old string is no longer what is
    // drawn.
    item = item_of("Loading...");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->color.a, 0.25f);
    EXPECT_LT(l.rect().width, wide);
    EXPECT_NEAR(l.rect().centre().x, kWidth / 2, 1);
}

TEST_F(TextElements, ScreenSizeChangesMoveAnchoredElements) {
    tw->app().set_screen_size(1024, 768);  // 1.28 times the reference: the offset grows with it
    // The scale is min(1024 / 800, 768 / 600) = 1.28, so the 8 pixel margin becomes 10.24 and the
    // right edge lies near 1013.8.
    EXPECT_NEAR(tw.get<TextElement>("Width").rect().right(), 1024 - 8 * 1.28f, 1);
    EXPECT_EQ(tw.get<TextElement>("Loading").rect().bottom(), 768);
}

TEST_F(TextElements, DrawingFollowsOrderThenSceneAndSkipsSwitchedOffElements) {
    // Rebuilds the draw list on every call, so each check sees the order and active changes made
    // just before it.
    auto texts = [&] {
        std::vector<std::string> out;
        const DrawList list = ui().build_screen();
        for (const DrawItem& it : list.items())
            out.push_back(it.kind == DrawItem::Kind::Text ? it.text : it.kind == DrawItem::Kind::Rect ? "rect" : "image");
        return out;
    };
    EXPECT_EQ(texts(), (std::vector<std::string>{"width: 1280", "Cargando... Loading...", "rect"}));
    // Moves Width behind the other two, which share an order and so keep their scene order.
    tw.get<TextElement>("Width").order = 5;
    EXPECT_EQ(texts(), (std::vector<std::string>{"Cargando... Loading...", "rect", "width: 1280"}));
    tw.object("Loading").set_active(false);
    EXPECT_EQ(texts(), (std::vector<std::string>{"rect", "width: 1280"}));
}

TEST_F(TextElements, ImageWithoutTextureIsATintedRectangle) {
    const DrawList list = ui().build_screen();
    // Logo is last in the scene and no element has a higher order, so its item is the last one.
    // The reference points into `list`, which must stay alive while it is used.
    const DrawItem& rect = list.items().back();
    EXPECT_EQ(rect.kind, DrawItem::Kind::Rect);
    EXPECT_EQ(rect.rect, (ScreenRect{0, 0, 64, 32}));
    EXPECT_EQ(rect.color.a, 0.5f);
}

TEST(ScreenLayout, ReferencePixelsScaleWithTheScreenHeightAndFitNarrowScreens) {
    struct Case {
        Vec2 screen;
        float scale;
    };
    const Case cases[] = {
        {{1280, 720}, 1},      {{1920, 1080}, 1.5f},  {{2340, 1080}, 1.5f},  // a phone: wider, same height scale
        {{640, 360}, 0.5f},    {{1024, 768}, 0.8f},   {{1080, 2340}, 0.84375f},  // narrower: fit the width
    };
    // The scale is the smaller of width / 1280 and height / 720. For 1024 x 768 that is min(0.8,
    // 1.067) = 0.8, and for 2340 x 1080 it is min(1.828, 1.5) = 1.5.
    for (const Case& c : cases) {
        const ScreenLayout l{c.screen, {1280, 720}};
        SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y);
        EXPECT_FLOAT_EQ(l.scale(), c.scale);
        // A 100 x 100 control 20 reference pixels from the bottom-left corner.
        const ScreenRect r = l.place(Anchor::BottomLeft, {20, -20}, {100, 100});
        // At 1920 x 1080 this gives x 30, bottom 1080 - 30 = 1050 and width 150.
        EXPECT_FLOAT_EQ(r.x, 20 * c.scale);
        EXPECT_FLOAT_EQ(r.bottom(), c.screen.y - 20 * c.scale);
        EXPECT_FLOAT_EQ(r.width, 100 * c.scale);
        // Stretch insets by scaled pixels and still fills the rest of the screen.
        const ScreenRect full = l.place(Anchor::Stretch, {10, 10}, {0, 0});
        EXPECT_FLOAT_EQ(full.right(), c.screen.x - 10 * c.scale);
        // An eye's element stays centred on its half of the frame, only its offset scaled.
        for (const auto& [eye, at] : {std::pair{Anchor::LeftEye, 0.25f}, std::pair{Anchor::RightEye, 0.75f}}) {
            // At 1920 x 1080 the left eye's element is centred on x 480 and y 540 + 45 = 585.
            const ScreenRect e = l.place(eye, {0, 30}, {200, 40});
            EXPECT_FLOAT_EQ(e.centre().x, c.screen.x * at);
            EXPECT_FLOAT_EQ(e.centre().y, c.screen.y / 2 + 30 * c.scale);
        }
    }
}

class ScaledUi : public UiTest {
protected:
    void SetUp() override {
        // Replaces the 800 x 600 reference set by the fixture, so these scenes are laid out in
        // 1280 x 720 reference pixels.
        ui().set_reference_resolution({1280, 720});
        tw.load(R"({"objects": [
          {"name": "Target", "components": [{"type": "ControlTarget"}]},
          {"name": "Title", "components": [{"type": "TextElement", "text": "DREADHOUSE", "size": 72, "anchor": "top",
             "offset": [0, 80]}]},
          {"name": "Forward", "components": [{"type": "ScreenControl", "anchor": "bottom_left", "offset": [30, -30],
             "size": [120, 120], "label": "Go", "on_press": {"target": "Target", "operation": "downer"}}]}]})");
    }
    /// The layout on a screen of w x h pixels, as fractions of the screen.
    std::pair<ScreenRect, ScreenRect> fractions(int w, int h) {
        // The new size stays in force after the call, so code following it in a test sees the last
        // size asked for.
        tw->app().set_screen_size(w, h);
        auto frac = [&](ScreenRect r) {
            return ScreenRect{r.x / static_cast<float>(w), r.y / static_cast<float>(h), r.width / static_cast<float>(w),
                              r.height / static_cast<float>(h)};
        };
        return {frac(tw.get<TextElement>("Title").rect()), frac(tw.get<ScreenControl>("Forward").rect())};
    }
};

TEST_F(ScaledUi, DesktopAndPhoneOfTheSameShapeShowTheSameLayout) {
    // The declarations run in order and leave the screen at 1920 x 1080, which the font size check
    // below relies on: 72 * 1.5 = 108.
    const auto desktop = fractions(1280, 720), big = fractions(1920, 1080);
    // Text is compared with a tolerance, since its block comes from the metrics of a font face at
    // each size. The control's rect is plain scaled arithmetic and is held to float equality.
    EXPECT_NEAR(desktop.first.y, big.first.y, 0.002);
    EXPECT_NEAR(desktop.first.height, big.first.height, 0.003);
    EXPECT_NEAR(desktop.first.width, big.first.width, 0.003);
    EXPECT_FLOAT_EQ(desktop.second.x, big.second.x);
    EXPECT_FLOAT_EQ(desktop.second.height, big.second.height);
    // The text is drawn at the scaled size, not the reference one.
    EXPECT_EQ(tw.get<TextElement>("Title").face().pixel_size(), 108);
    // A wider phone keeps the heights and the distance from the edges.
    const auto phone = fractions(2340, 1080);
    EXPECT_FLOAT_EQ(phone.second.height, big.second.height);
    // Turned back into pixels, because the same margin is a smaller fraction of a wider screen: 30
    // * 1.5 = 45 on both.
    EXPECT_FLOAT_EQ(phone.second.x * 2340, big.second.x * 1920);
}

TEST_F(ScaledUi, PressesHitTheControlWhereItIsDrawn) {
    tw->app().set_screen_size(1920, 1080);  // Forward: x 45..225, y 855..1035
    // Flips y with the current height of 1080; the fixture's press_at would use its fixed 600.
    auto button = [&](float x, float y, bool down) {
        frame([=](Input& in) {
            in.set_pointer_position({x, 1080 - y});
            in.set_pointer_button(0, down);
        });
    };
    // x 200 is inside only because of the scaling: at reference size the control would end at 30 +
    // 120 = 150.
    button(200, 1000, true);
    EXPECT_EQ(target().calls, (Calls{"downer"}));
    // Forward has no release binding, so this adds no call, but the button has to come up before
    // the next press can count as new.
    button(200, 1000, false);
    button(140, 840, true);  // above it: on it if it were not scaled
    EXPECT_EQ(target().calls, (Calls{"downer"}));
}

TEST(TextWrap, LinesBreakAtSpacesToFitTheWidth) {
    const FontFace& f = Font::default_font()->face(20);
    // Widths built from these measurements put the cases right at the fitting limit whatever the
    // font's metrics are.
    const float word = f.measure("word").x, space = f.measure(" ").x;
    struct Case {
        std::string text;
        float width;
        std::string expected;
    };
    const Case cases[] = {
        {"word word word", 2 * word + space, "word word\nword"},
        {"word word word", 3 * word + 2 * space, "word word word"},  // exactly fits
        {"word   word", word + space, "word\nword"},                 // the spaces at a break go
        {"word\nword word", 2 * word + space, "word\nword word"},    // explicit breaks stay
        {"word\n\nword", 100, "word\n\nword"},
        {"wordword", word, "word\nword"},                            // a word wider than the line is split
        {"", 10, ""},
        {"  word", 200, "  word"},                                   // leading spaces of a line stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string wrapped = f.wrap(c.text, c.width);
        EXPECT_EQ(wrapped, c.expected);
        // No line may exceed the limit, with the ceiling allowing for a fraction of a pixel.
        EXPECT_LE(f.measure(wrapped).x, std::ceil(std::max(c.width, word)));
    }
    // Code points beyond ASCII survive the round trip.
    EXPECT_EQ(f.wrap("a\xC3\xB1o pa\xC3\xB1o", f.measure("pa\xC3\xB1o").x + 1), "a\xC3\xB1o\npa\xC3\xB1o");
}

TEST_F(UiTest, TextElementWithAWidthWrapsIntoABlockOfThatWidth) {
    // In this raw string the \n is still two characters; the JSON parser turns it into the
    // explicit line break.
    tw.load(R"({"objects": [{"name": "Help", "components": [{"type": "TextElement", "size": 20, "width": 300,
        "anchor": "top_left", "offset": [10, 10], "align": "centre",
        "text": "Hold the arrow to walk; drag anywhere else to look around.\nPress the lamp to switch the light."}]}]})");
    const TextElement& t = tw.get<TextElement>("Help");
    const ScreenRect r = t.rect();
    // The block keeps the requested 300 pixels even when the widest wrapped line is shorter.
    EXPECT_EQ(r.width, 300);
    EXPECT_EQ(r.x, 10);
    const std::string wrapped = t.wrapped_text(ui().layout());
    std::vector<std::string> lines;
    // Splits at line breaks. The remainder is added before the loop ends, so text without a break
    // still gives one line.
    for (std::size_t at = 0;;) {
        const std::size_t nl = wrapped.find('\n', at);
        lines.push_back(wrapped.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    // The first sentence pair must wrap at least once, and the explicit break adds another line.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "Press the lamp to switch the light.");
    for (const std::string& line : lines) EXPECT_LE(t.face().measure(line).x, 300) << line;
    EXPECT_EQ(r.height, static_cast<float>(lines.size()) * t.face().line_height());
    const DrawList list = ui().build_screen();
    // All wrapped lines share a single draw item.
    ASSERT_EQ(list.items().size(), 1u);
    const float last_line_top = r.y + static_cast<float>(lines.size() - 1) * t.face().line_height();
    // Starts beyond any real position so that the minimum works. If no glyph were found on the
    // last line, the comparison below would fail.
    float last_line_left = 1e9f;
    for (const GlyphQuad& g : list.items()[0].glyphs) {
        EXPECT_GE(g.x0, r.x - 2);
        EXPECT_LE(g.x1, r.right() + 2);
        EXPECT_GE(g.y0, r.y);
        EXPECT_LE(g.y1, r.bottom() + 1);
        // A glyph belongs to the last line when its top is at or below that line's top; the
        // leftmost such glyph gives the line's start.
        if (g.y0 >= last_line_top) last_line_left = std::min(last_line_left, g.x0);
    }
    // Centring leaves half of the unused width on each side.
    const float indent = (300 - t.face().measure(lines.back()).x) / 2;
    EXPECT_NEAR(last_line_left, r.x + indent, 3);
    // Lines are centred inside the block's width, not in the width of the widest line.
    TextElement& t2 = tw.get<TextElement>("Help");
    t2.set_text("ok");
    const DrawList short_list = ui().build_screen();
    // Checked before glyph 0 is read, one glyph for each letter of "ok".
    ASSERT_EQ(short_list.items()[0].glyphs.size(), 2u);
    EXPECT_NEAR(short_list.items()[0].glyphs[0].x0, 10 + (300 - t2.face().measure("ok").x) / 2, 3);
    EXPECT_EQ(t2.rect().width, 300);
}

}  // namespace
}  // namespace dh::test
