/*
 * Loads small JSON scenes, scripts pointer, touch, pad and key input one frame at a time, and
 * compares the operation names a ControlTarget recorded with an expected list. A frame script
 * writes the input, the screen UI picks the control concerned, and that control's bindings call
 * the target. A press and its release are separate frames, with the button state kept between
 * them. Positions are screen pixels from the top left, which the fixture flips to input's
 * bottom-left origin. One test runs no input and checks the messages of failed loads instead.
 */
#include "platform/render/ui/image.h"
#include "platform/scene/scene_file.h"
#include "tests/platform/render/ui/ui_fixture.h"

namespace dh::test {
namespace {

// Two controls on an 800 x 600 screen: "Forward" at the bottom left (press/release bindings),
// "Play" in the centre (click binding); a hidden "Back" control.
const char* kControls = R"({"objects": [
  {"name": "Target", "components": [{"type": "ControlTarget"}]},
  {"name": "Forward", "components": [{"type": "ScreenControl", "label": "Go", "anchor": "bottom_left",
     "offset": [20, -20], "size": [100, 100], "focus_order": 2,
     "on_press": {"target": "Target", "operation": "downer"},
     "on_release": {"target": "Target", "behaviour": "ControlTarget", "operation": "upder"}}]},
  {"name": "Play", "components": [{"type": "ScreenControl", "label": "Play", "size": [200, 60], "focus_order": 1,
     "on_click": [{"target": "Target", "operation": "ping"}, {"target": "Target", "operation": "pong"}]}]},
  {"name": "Back", "active": false, "components": [{"type": "ScreenControl", "anchor": "top_left", "size": [50, 50],
     "on_click": {"target": "Target", "operation": "ping"}}]}
]})";

using Calls = std::vector<std::string>;

/// Notes in every frame whether the walk control's target is following, as a walking behaviour would.
struct FollowReader : Behaviour {
    // Filled by the load from the scene's "target" entry through the field table below, so the
    // object it names must hold a ControlTarget.
    Ref<ControlTarget> target;
    std::vector<int> seen;
    // One entry is added per step, so an index into `seen` is the number of frames run before it.
    void on_frame() override { seen.push_back(target->follow); }
    static constexpr auto fields = std::tuple{field("target", &FollowReader::target)};
};

// Tests in this group start with kControls loaded and one frame run without any input, so the
// target's call list is still empty.
class Controls : public UiTest {
protected:
    void SetUp() override {
        tw.load(kControls);
        tw.step();
    }
};

TEST_F(Controls, ClickRunsTheBoundOperationsInOrderOnReleaseOverTheControl) {
    std::vector<std::string> traced;
    // The trace carries other events too, so only "control" events are kept, each as "object
    // action".
    tw->trace().set_listener([&](const nlohmann::json& e) {
        if (e["event"] == "control") traced.push_back(e["object"].get<std::string>() + " " + e["action"].get<std::string>());
    });
    // Play is 200 x 60 around the centre, so it covers x 300..500, y 270..330. Both this point and
    // the release at (410, 310) lie inside, which shows that a small drag does not lose the click.
    press_at(400, 300);
    // Play binds only on_click, so the press marks the control as pressed but calls nothing yet.
    EXPECT_TRUE(target().calls.empty());
    EXPECT_TRUE(tw.get<ScreenControl>("Play").pressed());
    release_at(410, 310);
    EXPECT_EQ(target().calls, (Calls{"ping", "pong"}));
    EXPECT_FALSE(tw.get<ScreenControl>("Play").pressed());
    // The click is reported after the release that completes it.
    EXPECT_EQ(traced, (Calls{"Play press", "Play release", "Play click"}));
}

TEST_F(Controls, ReleaseAwayFromTheControlCancelsTheClick) {
    press_at(400, 300);
    // y 100 is above Play's top edge at 270, so the press ends without a click, yet the control
    // must still drop its pressed state.
    release_at(700, 100);
    EXPECT_TRUE(target().calls.empty());
    EXPECT_FALSE(tw.get<ScreenControl>("Play").pressed());
}

TEST_F(Controls, HoldControlRunsPressAndReleaseWhereverThePointerEnds) {
    // Forward covers x 20..120, y 480..580.
    press_at(70, 530);
    EXPECT_EQ(target().follow, 1);
    // A frame script is used once and then cleared, so these ten frames write no input and the
    // button stays down.
    tw.step(10);  // held: no further calls
    EXPECT_EQ(target().calls, (Calls{"downer"}));
    release_at(300, 200);  // slid off: release still runs, click would not
    EXPECT_EQ(target().follow, 0);
    EXPECT_EQ(target().calls, (Calls{"downer", "upder"}));
}

TEST_F(Controls, PressOutsideEveryControlRunsNothing) {
    // Back would cover x 0..50, y 0..50 and would record "ping" here if inactive controls were
    // still hit.
    press_at(5, 5);  // under the inactive Back control
    release_at(5, 5);
    press_at(130, 530);  // just right of Forward
    release_at(130, 530);
    EXPECT_TRUE(target().calls.empty());
}

TEST_F(Controls, EachFingerPressesAndReleasesItsOwnControl) {
    // The first argument tells the fingers apart. A touch stays down over later frames until a
    // script lifts the same number.
    frame([](Input& in) { in.set_touch(1, at(70, 530), true); });
    frame([](Input& in) { in.set_touch(2, at(400, 300), true); });
    EXPECT_EQ(target().calls, (Calls{"downer"}));
    // Lifting finger 2 completes the click on Play alone; an "upder" here would mean that the
    // release had reached finger 1's control.
    frame([](Input& in) { in.set_touch(2, at(400, 300), false); });
    EXPECT_EQ(target().calls, (Calls{"downer", "ping", "pong"}));
    EXPECT_EQ(target().follow, 1);  // the first finger still holds Forward
    frame([](Input& in) { in.set_touch(1, at(70, 530), false); });
    EXPECT_EQ(target().calls, (Calls{"downer", "ping", "pong", "upder"}));
}

TEST_F(Controls, TouchMirroredOnThePointerButtonPressesOnce) {
    // Devices report the first finger as pointer button 0 too.
    frame([](Input& in) {
        // All three writes belong to one frame, so the UI sees the touch and the button go down
        // together at the same point.
        in.set_touch(7, at(70, 530), true);
        in.set_pointer_position(at(70, 530));
        in.set_pointer_button(0, true);
    });
    frame([](Input& in) {
        in.set_touch(7, at(70, 530), false);
        in.set_pointer_button(0, false);
    });
    // A second "downer" or "upder" would mean that the touch and its mirrored button were counted
    // as two presses.
    EXPECT_EQ(target().calls, (Calls{"downer", "upder"}));
}

TEST_F(Controls, GamepadConfirmActivatesControlsInFocusOrder) {
    // Builds a frame script. `down` is captured by value because the returned lambda runs after
    // this call has ended.
    auto south = [](bool down) { return [down](Input& in) { in.set_pad_button(static_cast<int>(PadButton::South), down); }; };
    // Nothing focused yet: the lowest focus order (Play) is the one confirmed.
    frame(south(true));
    frame(south(false));
    EXPECT_EQ(target().calls, (Calls{"ping", "pong"}));
    // Down moves to Forward; holding confirm holds it.
    frame([](Input& in) { in.set_pad_button(static_cast<int>(PadButton::DpadDown), true); });
    // Forward has focus order 2 and follows Play, which has 1. The scene order is the reverse, so
    // this also shows that focus_order decides.
    EXPECT_EQ(ui().focused(), &tw.get<ScreenControl>("Forward"));
    frame(south(true));
    EXPECT_EQ(target().follow, 1);
    frame(south(false));
    EXPECT_EQ(target().follow, 0);
    // Return confirms too; focus wraps past the last control.
    frame([](Input& in) {
        // The pad button is let go in the same frame as Tab goes down, leaving Tab as the only new
        // move. Back is inactive, so the step after Forward leads round to Play.
        in.set_pad_button(static_cast<int>(PadButton::DpadDown), false);
        in.set_key(Key::Tab, true);
    });
    EXPECT_EQ(ui().focused(), &tw.get<ScreenControl>("Play"));
    frame([](Input& in) { in.set_key(Key::Return, true); });
    frame([](Input& in) { in.set_key(Key::Return, false); });
    EXPECT_EQ(target().calls, (Calls{"ping", "pong", "downer", "upder", "ping", "pong"}));
}

TEST_F(Controls, SwitchedOffControlsAreSkippedAndForgetTheirPress) {
    press_at(70, 530);
    // Switched off between the press and the release, while the pointer still holds it.
    tw.object("Forward").set_active(false);
    release_at(70, 530);
    EXPECT_EQ(target().calls, (Calls{"downer"}));  // no release: the control was off
    // Back now covers x 0..50, y 0..50, so the same kind of press that ran nothing while it was
    // off must reach it.
    tw.object("Back").set_active(true);
    press_at(10, 10);
    release_at(10, 10);
    EXPECT_EQ(target().calls, (Calls{"downer", "ping"}));
}

TEST_F(UiTest, BehaviourAheadOfTheControlSeesThePressInTheSameFrame) {
    // The reader comes first in the scene, so its frame hook runs before the control's own hooks.
    ComponentRegistry::instance().add<FollowReader>("FollowReader");
    tw.load(R"({"objects": [
      {"name": "Reader", "components": [{"type": "FollowReader", "target": "Target"}]},
      {"name": "Target", "components": [{"type": "ControlTarget"}]},
      {"name": "Forward", "components": [{"type": "ScreenControl", "anchor": "bottom_left", "offset": [20, -20],
         "size": [100, 100], "on_press": {"target": "Target", "operation": "downer"},
         "on_release": {"target": "Target", "operation": "upder"}}]}
    ]})");
    tw.step();
    press_at(70, 530);
    release_at(70, 530);
    // The entries are the idle step, the press and the release. Had the bindings waited for the
    // control's own hook, which comes after the reader's, each change would show one frame late
    // and give 0, 0, 1.
    EXPECT_EQ(tw.get<FollowReader>("Reader").seen, (std::vector<int>{0, 1, 0}));
}

TEST(ControlBindings, UnknownNamesStopTheLoadNamingTheFileAndTheValidNames) {
    // Pairs the JSON value given to on_click with the complete error text expected from loading
    // it.
    struct Case {
        const char* binding;
        const char* message;
    };
    // Adjacent string literals join into one message. In the fourth case "binding 1" counts from
    // zero, so it means the second list entry; the first entry is valid.
    const Case cases[] = {
        {R"({"target": "Target", "operation": "pign"})",
         R"(<test scene>: /objects/1/components/0/on_click: no component of "Target" )"
         R"(has an operation "pign" (operations: ControlTarget: downer, upder, ping, pong, hide, broken))"},
        {R"({"target": "Target", "behaviour": "ControlTarget", "operation": "pign"})",
         R"(<test scene>: /objects/1/components/0/on_click: ControlTarget on "Target" )"
         R"(has no operation "pign" (operations: downer, upder, ping, pong, hide, broken))"},
        {R"({"target": "Target", "behaviour": "Door", "operation": "ping"})",
         R"(<test scene>: /objects/1/components/0/on_click: object "Target" has no )"
         R"(component Door (components: ControlTarget))"},
        {R"([{"target": "Target", "operation": "ping"}, {"target": "Nowhere", "operation": "ping"}])",
         R"(<test scene>: /objects/1/components/0/on_click: binding 1: binding )"
         R"(target: no object at path "Nowhere")"},
        {R"([{"target": "Target"}])",
         R"(<test scene>: /objects/1/components/0/on_click: field "on_click" of ScreenControl: binding 0: a binding )"
         R"(needs "operation": an operation name)"},
        {R"("ping")",
         R"(<test scene>: /objects/1/components/0/on_click: field "on_click" of ScreenControl: expected null, )"
         R"({"target": ..., "operation": ...} or a list of them, got a string)"},
    };
    // This test does not use the UiTest fixture, so it registers the component types itself before
    // any scene names them.
    register_ui_components();
    ComponentRegistry::instance().add<ControlTarget>("ControlTarget");
    for (const Case& c : cases) {
        // A new world for each case keeps a load that stopped halfway from influencing the next
        // one.
        TestWorld tw;
        install_ui(tw.world());
        // The object holding the binding comes second, which is why the expected messages start at
        // /objects/1.
        const std::string scene = std::string(R"({"objects": [{"name": "Target", "components": [{"type": "ControlTarget"}]},)") +
                                  R"({"name": "C", "components": [{"type": "ScreenControl", "on_click": )" + c.binding + "}]}]}";
        try {
            tw.load(scene);
            // Reached only when the load did not throw. The failure is recorded and the loop goes
            // on with the remaining cases.
            ADD_FAILURE() << "loaded: " << c.binding;
        } catch (const SceneError& e) {
            // The whole text is compared, so adding, renaming or reordering ControlTarget's
            // operations means updating the lists in the first two messages.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST_F(UiTest, TopmostControlTakesThePressAndAFailingOperationEndsOnlyItself) {
    // Both controls lie on the same spot and differ in `order`; the higher one is on top.
    tw.load(R"({"objects": [
      {"name": "Target", "components": [{"type": "ControlTarget"}]},
      {"name": "Under", "components": [{"type": "ScreenControl", "order": 0,
         "on_click": {"target": "Target", "operation": "pong"}}]},
      {"name": "Over", "components": [{"type": "ScreenControl", "order": 1,
         "on_click": [{"target": "Target", "operation": "broken"}, {"target": "Target", "operation": "ping"}]}]}]})");
    tw.step();
    // The target's `missing` reference is not set in this scene, so "broken" records its name and
    // then fails when it uses the reference.
    press_at(400, 300);
    release_at(400, 300);
    // "broken" stops at its missing reference; the next binding still runs; Under gets nothing.
    EXPECT_EQ(target().calls, (Calls{"broken", "ping"}));
    // The query gives the same topmost control as the press did, without running anything.
    EXPECT_EQ(ui().control_at({400, 300}), &tw.get<ScreenControl>("Over"));
}

TEST_F(UiTest, ControlThatSwitchesItsPanelOffDoesNotClickTheControlBehindIt) {
    // Close is a child of Panel, so its own on_press switches off the tree it belongs to while the
    // press is being handled.
    tw.load(R"({"objects": [
      {"name": "Target", "components": [{"type": "ControlTarget", "hide_object": "Panel"}]},
      {"name": "Behind", "components": [{"type": "ScreenControl", "on_press": {"target": "Target", "operation": "pong"}}]},
      {"name": "Panel", "children": [{"name": "Close", "components": [{"type": "ScreenControl",
         "on_press": {"target": "Target", "operation": "hide"}}]}]}]})");
    tw.step();
    // A "pong" in this frame would mean that the search went on to Behind once Close had gone.
    press_at(400, 300);
    EXPECT_EQ(target().calls, (Calls{"hide"}));
    // Close was not switched off itself; it counts as inactive because its parent is.
    EXPECT_FALSE(tw.object("Panel/Close").active_in_scene());
    // The button must come up before it can go down again as a new press. Behind binds only
    // on_press, so the release adds no call.
    release_at(400, 300);
    press_at(400, 300);  // now Behind is the topmost
    EXPECT_EQ(target().calls, (Calls{"hide", "pong"}));
}

TEST_F(UiTest, CopiedControlRunsTheCopyOfItsTarget) {
    tw.load(R"({"objects": [
      {"name": "Template", "active": false, "children": [
        {"name": "T", "components": [{"type": "ControlTarget"}]},
        {"name": "Button", "components": [{"type": "ScreenControl", "on_click": {"target": "Template/T", "operation": "ping"}}]}]}]})");
    // The binding names "Template/T", a path inside the tree being copied, so in the copy it has
    // to point at the copy's own T.
    SceneObject& copy = tw->instantiate(tw.object("Template"));
    // The template stays off, so the copy's button is the only one that can take the click.
    copy.set_active(true);
    tw.step();
    press_at(400, 300);
    release_at(400, 300);
    EXPECT_EQ(copy.child("T")->get<ControlTarget>()->calls, (Calls{"ping"}));
    EXPECT_TRUE(tw.get<ControlTarget>("Template/T").calls.empty());
}

TEST_F(UiTest, ShowingUiInFrontOfAControlTakesThePressUnlessToldNotTo) {
    struct Case {
        const char* what;
        const char* cover;  // a component on an object drawn after the control
        bool reaches;       // the click reaches the control under it
    };
    // A 300 x 300 cover spans x 250..550, y 150..450 and so hides all of Play, while the 50 x 50
    // one in the corner misses the pressed point. At equal order the later object, Cover, is drawn
    // on top.
    const Case cases[] = {
        {"an image", R"({"type": "Image", "size": [300, 300]})", false},
        {"an image that lets input through", R"({"type": "Image", "size": [300, 300], "block_input": false})", true},
        {"a fully transparent image", R"({"type": "Image", "size": [300, 300], "color": [1, 1, 1, 0]})", true},
        {"an image drawn under the control", R"({"type": "Image", "size": [300, 300], "order": -1})", true},
        {"an image beside the control", R"({"type": "Image", "size": [50, 50], "anchor": "top_left"})", true},
        {"a text", R"({"type": "TextElement", "text": "CREDITS CREDITS", "size": 60})", false},
        {"a text that lets input through", R"({"type": "TextElement", "text": "CREDITS", "size": 60, "block_input": false})", true},
        {"an empty text", R"({"type": "TextElement", "text": "", "size": 60})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each load brings in a new Target, so the call count starts from zero in every case.
        tw.load(std::string(R"({"objects": [
          {"name": "Target", "components": [{"type": "ControlTarget"}]},
          {"name": "Play", "components": [{"type": "ScreenControl", "size": [200, 60],
             "on_click": {"target": "Target", "operation": "ping"}}]},
          {"name": "Cover", "components": [)") + c.cover + "]}]}");
        tw.step();
        press_at(400, 300);
        release_at(400, 300);
        EXPECT_EQ(target().calls.size(), c.reaches ? 1u : 0u);
        // A blocking cover is not a control itself, so the query gives null rather than the cover
        // or Play.
        EXPECT_EQ(ui().control_at({400, 300}), c.reaches ? &tw.get<ScreenControl>("Play") : nullptr);
    }
}

TEST_F(UiTest, ControlInFrontOfBlockingUiStillTakesThePress) {
    // A panel image with its own close control on top: the control wins, the panel shields the rest.
    tw.load(R"({"objects": [
      {"name": "Target", "components": [{"type": "ControlTarget"}]},
      {"name": "Play", "components": [{"type": "ScreenControl", "size": [400, 300],
         "on_click": {"target": "Target", "operation": "pong"}}]},
      {"name": "Credits", "components": [{"type": "Image", "size": [600, 400], "order": 1}], "children": [
        {"name": "Back", "components": [{"type": "ScreenControl", "size": [100, 50], "order": 2,
           "on_click": {"target": "Target", "operation": "ping"}}]}]}]})");
    tw.step();
    // Back covers x 350..450, y 275..325 with order 2, above both the panel image with order 1 and
    // Play.
    press_at(400, 300);
    release_at(400, 300);
    press_at(250, 200);  // on Play, but under the panel
    release_at(250, 200);
    EXPECT_EQ(target().calls, (Calls{"ping"}));
    // Takes the image and its child Back away together, so the same point now reaches Play.
    tw.object("Credits").set_active(false);
    press_at(250, 200);
    release_at(250, 200);
    EXPECT_EQ(target().calls, (Calls{"ping", "pong"}));
}

}  // namespace
}  // namespace dh::test
