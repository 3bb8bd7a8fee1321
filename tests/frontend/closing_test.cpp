/*
 * Tests the closing screens: the timed credits, the exit to the menu, the timed quit, the screen
 * size texts and the delayed viewer object. Waits are measured in game time at 0.02 s a frame,
 * with explicit step counts where the exact frame matters. final_credits and exit_menu share one
 * object, the Roll and End objects and both sound sources, so the exit test has to end before the
 * credits close by themselves at 10 s.
 */
#include "frontend/exit_menu.h"
#include "frontend/final_credits.h"
#include "platform/render/ui/text_element.h"
#include "tests/frontend/frontend_fixture.h"

namespace dh::test {
namespace {

using nlohmann::json;

/// A credits scene: final_credits and exit_menu on "Credits" swapping "Roll", "End" and "Menu",
/// with two sound sources; `empty` names a field of final_credits left empty.
json closing_scene(const std::string& empty = "") {
    json doc = json::parse(R"({"objects": [
        {"name": "Credits", "components": [
            {"type": "final_credits", "a": "Roll", "b": "End", "door": "assets/sounds/door_slam.json",
             "suspense": "assets/sounds/stinger.json", "doorsource": "Door", "suspensesource": "Suspense"},
            {"type": "exit_menu", "a": "Roll", "b": "End", "c": "Menu", "suspense": "assets/sounds/stinger.json",
             "door": "assets/sounds/door_slam.json", "susSource": "Suspense", "doorsource": "Door"}]},
        {"name": "Roll"}, {"name": "End", "active": false}, {"name": "Menu"},
        {"name": "Door", "components": [{"type": "AudioSource"}]},
        {"name": "Suspense", "components": [{"type": "AudioSource"}]}]})");
    // Component 0 is final_credits and must stay first in the document; exit_menu keeps its own
    // references whichever field is emptied.
    if (!empty.empty()) doc["objects"][0]["components"][0][empty] = nullptr;
    return doc;
}

class Closing : public FrontendTest {
protected:
    // The scene names its sounds by relative path, so the asset root has to be set before a scene
    // is loaded.
    Closing() { tw->assets().set_root(source_dir()); }
    /// "source@volume" of every sound in order.
    std::vector<std::string> sounds() const {
        std::vector<std::string> out;
        // Volumes are turned into whole tenths, 1.0 into 10 and 0.8 into 8, so that the strings
        // compare exactly despite float error.
        for (const auto& e : of("sound"))
            out.push_back(e["source"].get<std::string>() + "@" + std::to_string(std::lround(e["volume"].get<double>() * 10)));
        return out;
    }
    double loaded_after(double origin) const {
        // Returns at the first scene event, or falls through to -1 when there is none. The
        // fixture's load() clears the trace, so the test's own load is not counted.
        for (const auto& e : of("scene")) return std::round((e["t"].get<double>() - origin) * 100) / 100;
        return -1;
    }
};

TEST_F(Closing, CreditsCloseAtTenSecondsAndTheMenuComesFiveLater) {
    load(closing_scene());
    tw.step();
    const double origin = tw->time().time();
    tw.step(499);  // 9.98 s
    EXPECT_TRUE(active("Roll"));
    // Frame 500 after the origin, 500 * 0.02 = 10 s: the swap and both sounds belong to this one
    // frame.
    tw.step();
    EXPECT_FALSE(active("Roll"));
    EXPECT_TRUE(active("End"));
    EXPECT_EQ(sounds(), (std::vector<std::string>{"Door@10", "Suspense@8"}));  // the door first
    tw.run_for(5.01);
    EXPECT_EQ(loads(), std::vector<std::string>{"menu#0"});
    EXPECT_EQ(loaded_after(origin), 15.0);
}

TEST_F(Closing, MainMenuRunsOnceAndPlaysTheSuspenseFirst) {
    load(closing_scene());
    tw.step();
    const double origin = tw->time().time();
    call("Credits", "exit_menu", "Main_Menu");
    EXPECT_FALSE(active("Roll"));
    EXPECT_FALSE(active("Menu"));
    EXPECT_TRUE(active("End"));
    tw.run_for(2);
    call("Credits", "exit_menu", "Main_Menu");  // before the five seconds
    tw.step();
    // The repeated call at 2 s must neither replay the sounds nor restart the wait, which would
    // move the load from 5 s to 7 s.
    EXPECT_EQ(sounds(), (std::vector<std::string>{"Suspense@8", "Door@10"}));
    tw.run_for(3.01);
    EXPECT_EQ(loads(), std::vector<std::string>{"menu#0"});
    EXPECT_EQ(loaded_after(origin), 5.0);
}

TEST_F(Closing, AnEmptyReferenceEndsTheSequenceForGood) {
    for (const char* field : {"b", "suspense", "suspensesource"}) {
        load(closing_scene(field));
        tw.step();
        // 16 s passes both the close at 10 s and the menu load due at 15 s, so an empty loads()
        // means the sequence has stopped and is not merely pending.
        tw.run_for(16);
        EXPECT_TRUE(tw.get<frontend::final_credits>("Credits").played) << field;
        // Roll goes off even when b is the empty field: what was done before the missing reference
        // is reached stays done.
        EXPECT_FALSE(active("Roll")) << field;
        EXPECT_TRUE(loads().empty()) << field;
    }
}

TEST_F(Closing, TimeScaleZeroHoldsCreditsExitQuitAndTheSizeTexts) {
    load(json::parse(R"({"objects": [
        {"name": "Credits", "components": [{"type": "acabar"},
            {"type": "screen_resolution", "width": "W", "height": "H"}]},
        {"name": "W", "components": [{"type": "TextElement"}]},
        {"name": "H", "components": [{"type": "TextElement"}]}]})"));
    tw->app().set_screen_size(1280, 720);
    tw.step();
    EXPECT_EQ(tw.get<TextElement>("W").text(), "width: 1280");
    EXPECT_EQ(tw.get<TextElement>("H").text(), "height: 720");
    tw->time().set_scale(0);
    tw->app().set_screen_size(720, 1280);  // the phone turned
    // Twice the 60 s after which the quit is due, so a timer that ignored the time scale would
    // fire here.
    tw.run_for(120);
    EXPECT_EQ(tw.get<TextElement>("W").text(), "width: 1280");
    EXPECT_FALSE(tw->app().quit_requested());
    tw->time().set_scale(1);
    tw.run_for(1.0);
    EXPECT_EQ(tw.get<TextElement>("W").text(), "width: 720");
    EXPECT_EQ(tw.get<TextElement>("H").text(), "height: 1280");
    // The 1.0 s above is 50 frames, and 50 + 2949 = 2999 frames of 0.02 s make 59.98 s; the frames
    // run at scale 0 do not count. The next step reaches 60 s.
    tw.step(2949);  // 59.98 s of game time since the first frame
    EXPECT_FALSE(tw->app().quit_requested());
    tw.step();
    EXPECT_TRUE(tw->app().quit_requested());
}

TEST_F(Closing, EmptySizeTextsAreNeverRefreshed) {
    load(json::parse(R"({"objects": [
        {"name": "S", "components": [{"type": "screen_resolution", "width": null, "height": "H"}]},
        {"name": "H", "components": [{"type": "TextElement", "text": "x"}]}]})"));
    tw.run_for(3);
    // The missing width text also keeps the height from being written, although H itself is valid.
    EXPECT_EQ(tw.get<TextElement>("H").text(), "x");
}

TEST_F(Closing, TheViewerObjectComesOnHalfASecondAfterTheFirstFrame) {
    load(json::parse(R"({"objects": [
        {"name": "Activator", "components": [{"type": "Cardboard_activator", "a": "Viewer"}]},
        {"name": "Viewer", "active": false}]})"));
    tw.step();
    tw.step(24);  // 0.48 s
    EXPECT_FALSE(active("Viewer"));
    // The 25th frame after the first, 25 * 0.02 = 0.5 s.
    tw.step();
    EXPECT_TRUE(active("Viewer"));
}

}  // namespace
}  // namespace dh::test
