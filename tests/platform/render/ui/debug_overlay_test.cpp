/*
 * Checks the debug overlay, which keeps titled values in categories for a world, and the debug
 * lines that belong to the same UI. Values go in through set() and are checked in two ways: as
 * stored data, flattened by layout(), and as the texts found in the GUI draw list after a step.
 * Both values and lines end with their scene, so the fixture loads one before each test. The order
 * of steps matters where a key press or a duration is tested.
 */
#include "platform/render/ui/debug_overlay.h"
#include "tests/platform/render/ui/ui_fixture.h"

namespace dh::test {
namespace {

using Names = std::vector<std::string>;

// Flattens the overlay into one list, so a single comparison covers the order of categories, the
// order of entries and their values.
Names layout(const DebugOverlay& o) {
    Names out;
    for (const auto& c : o.categories()) {
        out.push_back("[" + c.name + "]");
        for (const auto& e : c.entries) out.push_back(e.title + "=" + e.value);
    }
    return out;
}

class Overlay : public UiTest {
protected:
    void SetUp() override { tw.load(R"({"objects": [{"name": "A"}]})", "first"); }
    DebugOverlay& overlay() { return debug_overlay(tw.world()); }
};

TEST_F(Overlay, EntriesKeepTheirFirstPlaceAndUpdateInPlace) {
    overlay().set("Detection", "InReach", "False");
    overlay().set("Detection", "Reach", "4");
    overlay().set("Door", "HitTag", "Door");
    overlay().set("Detection", "InReach", "True");
    EXPECT_EQ(layout(overlay()), (Names{"[Detection]", "InReach=True", "Reach=4", "[Door]", "HitTag=Door"}));
    ASSERT_NE(overlay().find("Door", "HitTag"), nullptr);
    EXPECT_EQ(*overlay().find("Door", "HitTag"), "Door");
    EXPECT_EQ(overlay().find("Detection", "HitTag"), nullptr);
}

TEST_F(Overlay, RemovingByTitleFindsItInAnyCategoryAndDropsEmptyCategories) {
    overlay().set("Door", "HitTag", "Untagged");
    overlay().set("Door", "Speed", "90");
    overlay().set("Detection", "Reach", "4");
    overlay().remove("HitTag");
    overlay().remove("NotThere");
    overlay().remove("Detection", "Speed");  // wrong category: stays
    EXPECT_EQ(layout(overlay()), (Names{"[Door]", "Speed=90", "[Detection]", "Reach=4"}));
    overlay().remove("Door", "Speed");
    EXPECT_EQ(layout(overlay()), (Names{"[Detection]", "Reach=4"}));
    overlay().set("Door", "Speed", "45");  // a category that went comes back at the end
    EXPECT_EQ(layout(overlay()), (Names{"[Detection]", "Reach=4", "[Door]", "Speed=45"}));
}

TEST_F(Overlay, PanelIsDrawnInDevelopmentBuildsUntilF3HidesIt) {
    overlay().set("Detection", "Reach", "4");
    // Collects only the text items in drawing order, so the panel's other items cannot upset the
    // comparison.
    auto panel_texts = [&] {
        Names out;
        for (const DrawItem& it : ui().gui_draw_list().items())
            if (it.kind == DrawItem::Kind::Text) out.push_back(it.text);
        return out;
    };
    tw.step();
    EXPECT_EQ(panel_texts(), (Names{"Detection", "Reach: 4"}));
    frame([](Input& in) { in.set_key(Key::F3, true); });
    EXPECT_TRUE(panel_texts().empty());
    // The key has to go up before it can be pressed again, as the panel switches once per press.
    frame([](Input& in) { in.set_key(Key::F3, false); });
    frame([](Input& in) { in.set_key(Key::F3, true); });
    EXPECT_EQ(panel_texts().size(), 2u);
    tw->app().set_development(false);
    tw.step();
    EXPECT_TRUE(panel_texts().empty());
    EXPECT_NE(overlay().find("Detection", "Reach"), nullptr);  // kept, only not drawn
}

TEST_F(Overlay, EntriesAndLinesEndWithTheirScene) {
    overlay().set("Detection", "Reach", "4");
    debug_line(tw.world(), {0, 0, 0}, {0, 0, 4}, {0, 1, 0, 1}, 10);
    tw.load(R"({"objects": []})", "second");
    EXPECT_TRUE(overlay().categories().empty());
    EXPECT_TRUE(ui().debug_lines().empty());
}

TEST_F(Overlay, DebugLinesLastTheirDurationInRealTime) {
    debug_ray(tw.world(), {1, 2, 3}, {0, 0, 4}, {0, 1, 0, 1});
    debug_line(tw.world(), {0, 0, 0}, {1, 0, 0}, {1, 0, 0, 1}, 0.15f);
    ASSERT_EQ(ui().debug_lines().size(), 2u);
    // debug_ray takes a direction, not an end point: (1, 2, 3) + (0, 0, 4) gives (1, 2, 7).
    EXPECT_EQ(ui().debug_lines()[0].to, Vec3(1, 2, 7));
    tw->time().set_scale(0);  // paused: real time still runs
    tw.step();
    EXPECT_EQ(ui().debug_lines().size(), 1u);  // the one-frame ray is gone
    tw.step(6);  // 0.14 s
    EXPECT_EQ(ui().debug_lines().size(), 1u);
    // The eighth step of 0.02 s brings the total to 0.16 s, past the line's 0.15 s.
    tw.step();
    EXPECT_TRUE(ui().debug_lines().empty());
}

// Uses a bare TestWorld, not the fixture, because the fixture's world has the UI installed.
TEST(OverlayInstall, WorldWithoutTheUiSaysSo) {
    TestWorld tw;
    try {
        debug_overlay(tw.world());
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "the screen UI is not installed in this world (install_ui)");
    }
}

}  // namespace
}  // namespace dh::test
