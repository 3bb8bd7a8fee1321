#include "platform/render/ui/image.h"
#include "tests/platform/render/ui/ui_fixture.h"

namespace dh::test {
namespace {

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
    };
    for (const Case& c : cases) {
        EXPECT_EQ(anchored_rect(c.anchor, {10, 20}, {200, 50}, {800, 600}), c.expected)
            << FieldCodec<Anchor>::write(c.anchor).dump();
    }
}

TEST(ScreenLayout, RectanglesExcludeTheirRightAndBottomEdges) {
    const ScreenRect r{10, 20, 30, 40};
    EXPECT_TRUE(r.contains({10, 20}));
    EXPECT_TRUE(r.contains({39.9f, 59.9f}));
    EXPECT_FALSE(r.contains({40, 30}));
    EXPECT_FALSE(r.contains({20, 60}));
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
    void SetUp() override { tw.load(kTexts); }
};

TEST_F(TextElements, BlockIsMeasuredAndAnchored) {
    const TextElement& w = tw.get<TextElement>("Width");
    const ScreenRect r = w.rect();
    EXPECT_EQ(r.right(), kWidth - 8);
    EXPECT_EQ(r.y, 8);
    EXPECT_EQ(r.height, w.face().line_height());
    EXPECT_GT(r.width, 80);  // eleven characters at 20 px

    const ScreenRect l = tw.get<TextElement>("Loading").rect();
    EXPECT_EQ(l.bottom(), kHeight);
    EXPECT_NEAR(l.centre().x, kWidth / 2, 1);
}

TEST_F(TextElements, GlyphsStayInsideTheBlockAndFollowTextAndColour) {
    TextElement& l = tw.get<TextElement>("Loading");
    auto item_of = [&](const std::string& text) -> const DrawItem* {
        static DrawList list;
        list = ui().build_screen();
        for (const DrawItem& it : list.items())
            if (it.kind == DrawItem::Kind::Text && it.text == text) return &it;
        return nullptr;
    };
    const DrawItem* item = item_of("Cargando... Loading...");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->glyphs.size(), 21u);  // spaces draw nothing
    const ScreenRect r = l.rect();
    for (const GlyphQuad& g : item->glyphs) {
        EXPECT_GE(g.x0, r.x - 2);
        EXPECT_LE(g.x1, r.right() + 2);
        EXPECT_GE(g.y0, r.y);
        EXPECT_LE(g.y1, r.bottom());
    }
    EXPECT_EQ(item->color, (Color{1, 0.5f, 0, 1}));

    const float wide = r.width;
    l.set_text("Loading...");
    Color c = l.color();
    c.a = 0.25f;
    l.set_color(c);
    item = item_of("Loading...");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->color.a, 0.25f);
    EXPECT_LT(l.rect().width, wide);
    EXPECT_NEAR(l.rect().centre().x, kWidth / 2, 1);
}

TEST_F(TextElements, ScreenSizeChangesMoveAnchoredElements) {
    tw->app().set_screen_size(1024, 768);
    EXPECT_EQ(tw.get<TextElement>("Width").rect().right(), 1024 - 8);
    EXPECT_EQ(tw.get<TextElement>("Loading").rect().bottom(), 768);
}

TEST_F(TextElements, DrawingFollowsOrderThenSceneAndSkipsSwitchedOffElements) {
    auto texts = [&] {
        std::vector<std::string> out;
        const DrawList list = ui().build_screen();
        for (const DrawItem& it : list.items())
            out.push_back(it.kind == DrawItem::Kind::Text ? it.text : it.kind == DrawItem::Kind::Rect ? "rect" : "image");
        return out;
    };
    EXPECT_EQ(texts(), (std::vector<std::string>{"width: 1280", "Cargando... Loading...", "rect"}));
    tw.get<TextElement>("Width").order = 5;
    EXPECT_EQ(texts(), (std::vector<std::string>{"Cargando... Loading...", "rect", "width: 1280"}));
    tw.object("Loading").set_active(false);
    EXPECT_EQ(texts(), (std::vector<std::string>{"rect", "width: 1280"}));
}

TEST_F(TextElements, ImageWithoutTextureIsATintedRectangle) {
    const DrawList list = ui().build_screen();
    const DrawItem& rect = list.items().back();
    EXPECT_EQ(rect.kind, DrawItem::Kind::Rect);
    EXPECT_EQ(rect.rect, (ScreenRect{0, 0, 64, 32}));
    EXPECT_EQ(rect.color.a, 0.5f);
}

}  // namespace
}  // namespace dh::test
