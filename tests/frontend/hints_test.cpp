/*
 * Loads small JSON scenes into a test world and checks a timed flashlight hint and the back action
 * of a menu. Each test feeds input or changes world state, steps the clock, then reads the text
 * element or the recorded control events. The assertions depend on how many steps ran before them.
 */
#include "core/GameGlobals.h"
#include "platform/render/ui/screen_control.h"
#include "platform/render/ui/text_element.h"
#include "tests/frontend/frontend_fixture.h"
#include "tests/support/recorder.h"

namespace dh::test {
namespace {

using nlohmann::json;

class Hints : public FrontendTest {
protected:
    Hints() {
        register_test_kinds();
    }
    TextElement& hint() { return tw.get<TextElement>("Hint"); }
};

TEST_F(Hints, TheFlashlightHintShowsAfterTheFadeInInTheWordsOfTheInputInUse) {
    load(json::parse(R"({"objects": [
        {"name": "Hints", "components": [{"type": "play_hints", "hint": "Hint", "delay": 1, "duration": 3}]},
        {"name": "Hint", "components": [{"type": "TextElement", "color": [1, 1, 1, 1]}]}]})"));
    tw.step();
    EXPECT_EQ(hint().color().a, 0);
    tw.run_for(1.6);
    EXPECT_FLOAT_EQ(hint().color().a, 1);
    EXPECT_EQ(hint().text(), "Press F to switch the flashlight on");
    // The button flips every frame, so two steps hold both a down and an up state, whichever frame
    // they start on.
    tw->set_input_feed([](World& w) { w.input().set_pad_button(0, w.time().frame() % 2 == 0); });
    tw.step(2);
    EXPECT_EQ(hint().text(), "Press Y or the right shoulder button to switch the flashlight on");
    tw->set_input_feed(nullptr);
    // With 1.62 s before the feed and 0.04 s under it, this ends near 4.16 s, past the delay of 1
    // plus the duration of 3.
    tw.run_for(2.5);
    EXPECT_EQ(hint().color().a, 0);  // faded out after its three seconds

    // Switching the flashlight on takes it away at once.
    load(json::parse(R"({"objects": [
        {"name": "Hints", "components": [{"type": "play_hints", "hint": "Hint", "delay": 0}]},
        {"name": "Hint", "components": [{"type": "TextElement", "color": [1, 1, 1, 1]}]}]})"));
    tw.run_for(1);
    EXPECT_GT(hint().color().a, 0);
    // Only one step follows, so a hint that faded out over several frames would fail here.
    core::GameGlobals::of(tw.world()).flashlightActive = true;
    tw.step();
    EXPECT_EQ(hint().color().a, 0);
}

TEST_F(Hints, EscapeOrTheEastButtonWorksTheBackControlThatShows) {
    load(json::parse(R"({"objects": [
        {"name": "Menu", "components": [{"type": "menu_input"}]},
        {"name": "A", "active": false, "components": [{"type": "ScreenControl", "cancel": true,
           "on_click": {"target": "Log", "operation": "ping"}}]},
        {"name": "B", "components": [{"type": "ScreenControl", "cancel": true, "on_click": {"target": "Log", "operation": "boom"}}]},
        {"name": "C", "components": [{"type": "ScreenControl", "on_click": {"target": "Log", "operation": "boom"}}]},
        {"name": "Log", "components": [{"type": "Recorder"}]}]})"));
    EXPECT_FALSE(tw->input().pointer_locked());
    EXPECT_TRUE(tw->input().pointer_visible());
    press(Key::Escape);
    tw.step(2);
    std::vector<std::string> clicked;
    for (const auto& e : of("control"))
        if (e["action"] == "click") clicked.push_back(e["object"]);
    // A has the cancel flag but is inactive, and C is active without the flag, which leaves B.
    EXPECT_EQ(clicked, std::vector<std::string>{"B"});
    // A back control that comes up later is the newest panel's: it answers first.
    tw.object("A").set_active(true);
    tw->set_input_feed([](World& w) { w.input().set_pad_button(1, w.time().frame() == 4); });
    tw.step(2);
    // This empties the local list, not the event trace, so B's earlier click is collected again
    // ahead of A's.
    clicked.clear();
    for (const auto& e : of("control"))
        if (e["action"] == "click") clicked.push_back(e["object"]);
    EXPECT_EQ(clicked, (std::vector<std::string>{"B", "A"}));
}

}  // namespace
}  // namespace dh::test
