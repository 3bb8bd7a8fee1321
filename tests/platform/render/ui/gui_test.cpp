/*
 * Checks the immediate-mode GUI by running components' on_gui during a world step and then reading
 * what that pass recorded. Each test loads a scene whose component issues the GUI calls, steps the
 * world so that the pass runs, and compares the recorded items or the draw list with positions
 * worked out by hand. The items belong to the latest pass, so a test must step again after
 * changing the screen or the calls before it reads them.
 */
#include "tests/platform/render/ui/ui_fixture.h"

namespace dh::test {
namespace {

/// The key guide of the object dropper: three boxes between two flexible spaces in a strip
/// along the top of the screen.
struct KeyGuide : Behaviour {
    void on_gui() override {
        Gui& g = gui(world());
        // The width is read on each pass, so the strip follows a resized screen: at 800 pixels it
        // is 780 wide and runs from 10 to 790, leaving 10 free on both sides.
        g.begin_area({10, 10, static_cast<float>(app().screen_width()) - 20, 50});
        g.begin_horizontal();
        g.flexible_space();
        g.box(world().scene().name());
        g.box("Press 'Q' to drop objects.");
        g.box("Press '1', '2', '3', '4', or '5' to drop specific objects.");
        g.flexible_space();
        g.end_horizontal();
        g.end_area();
    }
};

/// Calls whatever the test puts in `body` during the GUI pass.
struct GuiProbe : Behaviour {
    std::function<void(Gui&)> body;
    void on_gui() override {
        if (body) body(gui(world()));
    }
};

class GuiLayout : public UiTest {
protected:
    // The scenes name these types as strings, so they have to be registered before a test loads
    // one.
    void SetUp() override {
        ComponentRegistry::instance().add<KeyGuide>("KeyGuide");
        ComponentRegistry::instance().add<GuiProbe>("GuiProbe");
    }
    float text_width(const std::string& s) { return Font::default_font()->face(ui().gui().style().font_size).measure(s).x; }
    const std::vector<Gui::Item>& items() { return ui().gui().items(); }
    // The body can only be set once the load has created the component, and the step then runs it.
    // It stays set and runs again on later steps, so whatever it captures must live that long.
    void probe(std::function<void(Gui&)> body) {
        tw.load(R"({"objects": [{"name": "P", "components": [{"type": "GuiProbe"}]}]})");
        tw.get<GuiProbe>("P").body = std::move(body);
        tw.step();
    }
};

TEST_F(GuiLayout, BoxesBetweenFlexibleSpacesAreCentredInTheTopStrip) {
    tw.load(R"({"objects": [{"name": "Dropper", "components": [{"type": "KeyGuide"}]}]})", "DropScene");
    for (float width : {800.0f, 1280.0f}) {
        tw->app().set_screen_size(static_cast<int>(width), 600);
        tw.step();
        ASSERT_EQ(items().size(), 3u);
        const auto& b = items();
        EXPECT_EQ(b[0].text, "DropScene");
        const float line = Font::default_font()->face(14).line_height();
        for (const Gui::Item& it : b) {
            EXPECT_EQ(it.kind, Gui::Item::Kind::Box);
            EXPECT_FLOAT_EQ(it.rect.y, 14);  // the area's top plus the box margin
            EXPECT_FLOAT_EQ(it.rect.height, line + 6);
            EXPECT_FLOAT_EQ(it.rect.width, text_width(it.text) + 12);
            EXPECT_EQ(it.clip, (ScreenRect{10, 10, width - 20, 50}));
        }
        // Neighbouring margins in a row overlap instead of adding up: the gap is 4, not 8.
        EXPECT_FLOAT_EQ(b[1].rect.x - b[0].rect.right(), 4);
        EXPECT_FLOAT_EQ(b[2].rect.x - b[1].rect.right(), 4);
        const float left = b[0].rect.x - 10, right = (width - 10) - b[2].rect.right();
        EXPECT_NEAR(left, right, 0.01) << width;
        // More than the box margin alone, so the flexible spaces did take up the spare width.
        EXPECT_GT(left, 4);
    }
}

TEST_F(GuiLayout, OverflowingRowStartsAtTheAreaEdgeAndFlexibleSpacesShrinkToNothing) {
    tw.load(R"({"objects": [{"name": "Dropper", "components": [{"type": "KeyGuide"}]}]})");
    tw->app().set_screen_size(300, 200);
    tw.step();
    ASSERT_EQ(items().size(), 3u);
    // The area runs from 10 to 290, and the first box starts at its left edge plus the margin, 10
    // + 4.
    EXPECT_FLOAT_EQ(items()[0].rect.x, 14);
    EXPECT_FLOAT_EQ(items()[1].rect.x, items()[0].rect.right() + 4);
    EXPECT_GT(items()[2].rect.right(), 290);  // cut off by the area's clip when drawn
}

TEST_F(GuiLayout, AreaStacksTopToBottomAndGroupsNest) {
    probe([](Gui& g) {
        g.begin_area({100, 50, 300, 400});
        g.box("A");
        g.space(10);
        g.label("B");
        g.begin_horizontal();
        g.box("C");
        g.flexible_space();
        g.box("D");
        g.end_horizontal();
        g.box({5, 5, 20, 20}, "E");  // placed by hand inside the area
        g.end_area();
        g.box("F");  // outside any area: the whole screen
    });
    // One item for each box or label, in call order; spaces and groups record none.
    ASSERT_EQ(items().size(), 6u);
    const float h = Font::default_font()->face(14).line_height() + 6;
    const auto r = [&](int i) { return items()[static_cast<std::size_t>(i)].rect; };
    EXPECT_EQ(r(0).x, 104);
    EXPECT_EQ(r(0).y, 54);
    EXPECT_FLOAT_EQ(r(1).y, 54 + h + 4 + 10 + 4);  // A's margin, the space, B's margin
    EXPECT_EQ(items()[1].kind, Gui::Item::Kind::Label);
    EXPECT_FLOAT_EQ(r(2).y, r(1).bottom() + 4 + 4);  // B's margin and C's own
    EXPECT_EQ(r(2).x, 104);
    // The area ends at 100 + 300 = 400, less D's margin of 4.
    EXPECT_FLOAT_EQ(r(3).right(), 396);  // the flexible space pushes D to the right edge
    EXPECT_EQ(r(3).y, r(2).y);
    // A rectangle given by hand counts from the area's corner and gets no margin: 100 + 5 and 50 +
    // 5.
    EXPECT_EQ(r(4), (ScreenRect{105, 55, 20, 20}));
    EXPECT_EQ(r(5).x, 4);
    EXPECT_EQ(r(5).y, 4);
}

TEST_F(GuiLayout, MisusedGroupsAreRepairedAndLoggedOnce) {
    probe([](Gui& g) {
        g.end_horizontal();
        g.begin_area({0, 0, 100, 100});
        g.begin_horizontal();
        g.box("X");
        g.end_area();  // closes the horizontal group too
        g.begin_vertical();
        g.box("Y");
    });
    // With the step in probe the same mistakes are made in four passes, yet the log may hold only
    // three lines, one for each mistake.
    tw.step(3);
    EXPECT_TRUE(tw.logged("GUI pass: end_horizontal without begin_horizontal"));
    EXPECT_TRUE(tw.logged("GUI pass: begin_horizontal without its end before end_area"));
    EXPECT_TRUE(tw.logged("GUI pass: begin_vertical without its end in the GUI pass"));
    const auto lines = tw.log_texts();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("GUI pass"); }), 3);
    ASSERT_EQ(items().size(), 2u);
    EXPECT_EQ(items()[0].rect.x, 4);
    EXPECT_EQ(items()[1].rect.x, 4);
}

TEST_F(GuiLayout, CallsOutsideTheGuiPassDrawNothing) {
    probe([](Gui& g) { g.box("in the pass"); });
    Gui& g = ui().gui();
    g.box("outside");
    g.begin_area({0, 0, 10, 10});
    // Still the one box from the pass: neither the late box nor the late area added anything.
    EXPECT_EQ(items().size(), 1u);
    tw.get<GuiProbe>("P").body = nullptr;
    // A pass without calls replaces the old items with an empty list, so nothing lingers on
    // screen.
    tw.step();
    EXPECT_TRUE(items().empty());
    EXPECT_TRUE(ui().gui_draw_list().empty());
}

TEST_F(GuiLayout, BoxDrawsABackgroundAndCentredText) {
    probe([](Gui& g) { g.box({100, 100, 200, 40}, "Hi"); });
    const auto& list = ui().gui_draw_list().items();
    ASSERT_EQ(list.size(), 2u);
    // The background comes first in the list so that the text is drawn over it.
    EXPECT_EQ(list[0].kind, DrawItem::Kind::Rect);
    EXPECT_EQ(list[0].rect, (ScreenRect{100, 100, 200, 40}));
    ASSERT_EQ(list[1].kind, DrawItem::Kind::Text);
    // The box's centre is 100 + 200 / 2 = 200 across and 100 + 40 / 2 = 120 down; the text may be
    // up to a pixel off.
    EXPECT_NEAR(list[1].rect.centre().x, 200, 1);
    EXPECT_NEAR(list[1].rect.centre().y, 120, 1);
}

}  // namespace
}  // namespace dh::test
