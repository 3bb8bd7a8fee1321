// The focus follows the panels: a panel that comes up takes it, confirm and the d-pad stay in
// it, and when it goes the focus returns to the control that opened it. Back controls answer
// Escape and the east button, and the frames whose input the controls used say so.

#include "tests/platform/render/ui/ui_fixture.h"

namespace dh::test {
namespace {

/// Shows and hides one panel, as a menu's operations do.
struct PanelSwitch : Behaviour {
    Ref<SceneObject> panel;
    void open() { panel->set_active(true); }
    void close() { panel->set_active(false); }
    static constexpr auto fields = std::tuple{field("panel", &PanelSwitch::panel)};
    static constexpr auto operations = std::tuple{operation("open", &PanelSwitch::open), operation("close", &PanelSwitch::close)};
};

// A row of two controls at the top ("Open" brings up the panel) and a panel of three below,
// the last a back control; a blocking picture at the bottom left.
const char* kPanels = R"({"objects": [
  {"name": "Switch", "components": [{"type": "PanelSwitch", "panel": "Panel"}]},
  {"name": "Open", "components": [{"type": "ScreenControl", "anchor": "top", "offset": [-110, 20], "size": [200, 50],
     "focus_order": 1, "on_click": {"target": "Switch", "operation": "open"}}]},
  {"name": "Other", "components": [{"type": "ScreenControl", "anchor": "top", "offset": [110, 20], "size": [200, 50],
     "focus_order": 2}]},
  {"name": "Picture", "components": [{"type": "Image", "anchor": "bottom_left", "size": [100, 100]}]},
  {"name": "Panel", "active": false, "children": [
    {"name": "First", "components": [{"type": "ScreenControl", "offset": [0, -60], "size": [200, 50], "focus_order": 10}]},
    {"name": "Second", "components": [{"type": "ScreenControl", "offset": [0, 0], "size": [200, 50], "focus_order": 11}]},
    {"name": "Close", "components": [{"type": "ScreenControl", "offset": [0, 60], "size": [200, 50], "focus_order": 12,
       "cancel": true, "on_click": {"target": "Switch", "operation": "close"}}]}]}
]})";

class Focus : public UiTest {
protected:
    void SetUp() override {
        ComponentRegistry::instance().add<PanelSwitch>("PanelSwitch");
        tw.load(kPanels);
        tw.step();
    }
    ScreenControl* control(const std::string& path) { return &tw.get<ScreenControl>(path); }
    static std::function<void(Input&)> pad(PadButton b, bool down) {
        return [=](Input& in) { in.set_pad_button(static_cast<int>(b), down); };
    }
    void tap(PadButton b) {
        frame(pad(b, true));
        frame(pad(b, false));
    }
};

TEST_F(Focus, APanelTakesTheFocusKeepsItAndGivesItBackToTheControlThatOpenedIt) {
    EXPECT_EQ(ui().focused(), control("Open"));
    tap(PadButton::South);
    ASSERT_TRUE(tw.object("Panel").active_in_scene());
    EXPECT_EQ(ui().focused(), control("Panel/First"));
    // The d-pad goes round the panel only, never to the row behind it.
    std::vector<ScreenControl*> seen;
    for (int i = 0; i < 4; ++i) {
        tap(PadButton::DpadDown);
        seen.push_back(ui().focused());
    }
    EXPECT_EQ(seen, (std::vector<ScreenControl*>{control("Panel/Second"), control("Panel/Close"), control("Panel/First"),
                                                 control("Panel/Second")}));
    // The east button works the panel's back control; the focus is back on Open.
    tap(PadButton::East);
    EXPECT_FALSE(tw.object("Panel").active_in_scene());
    EXPECT_EQ(ui().focused(), control("Open"));
    // The keyboard does the same: Return opens, Escape closes.
    tap(PadButton::DpadDown);
    EXPECT_EQ(ui().focused(), control("Other"));
    tap(PadButton::DpadUp);
    frame([](Input& in) { in.set_key(Key::Return, true); });
    frame([](Input& in) { in.set_key(Key::Return, false); });
    EXPECT_EQ(ui().focused(), control("Panel/First"));
    frame([](Input& in) { in.set_key(Key::Escape, true); });
    frame([](Input& in) { in.set_key(Key::Escape, false); });
    EXPECT_EQ(ui().focused(), control("Open"));
}

TEST_F(Focus, APanelOpenedWithTheMouseOrByAHookHasTheFocusWhereTheKeysFindIt) {
    press_at(290, 45);  // Open
    release_at(290, 45);
    ASSERT_TRUE(tw.object("Panel").active_in_scene());
    // The first key shows the focus where the panel put it instead of moving it.
    tap(PadButton::DpadDown);
    EXPECT_EQ(ui().focused(), control("Panel/First"));
    // A hook closes the panel: by the end of the frame the focus is back on Open.
    tw.get<PanelSwitch>("Switch").close();
    tw.step();
    EXPECT_EQ(ui().focused(), control("Open"));
    tw.get<PanelSwitch>("Switch").open();
    tw.step();
    EXPECT_EQ(ui().focused(), control("Panel/First"));
}

TEST_F(Focus, FramesWhoseInputWorkedTheControlsSaySo) {
    struct Case {
        const char* what;
        std::function<void(Input&)> input;
        bool took;
    };
    const Case cases[] = {
        {"a press on a control", [](Input& in) { in.set_pointer_position(at(290, 45)); in.set_pointer_button(0, true); }, true},
        {"a press on a blocking picture", [](Input& in) { in.set_pointer_position(at(50, 550)); in.set_pointer_button(0, true); }, true},
        {"a press on nothing", [](Input& in) { in.set_pointer_position(at(700, 550)); in.set_pointer_button(0, true); }, false},
        {"the d-pad", pad(PadButton::DpadDown, true), true},
        {"confirm", pad(PadButton::South, true), true},
        {"Escape with no back control showing", [](Input& in) { in.set_key(Key::Escape, true); }, false},
        {"a letter key", [](Input& in) { in.set_key(Key::W, true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tw.load(kPanels);
        tw.step();
        frame(c.input);
        EXPECT_EQ(ui().took_input(), c.took);
        frame([](Input& in) {  // everything up again: the next frame's input is its own
            in.set_pointer_button(0, false);
            in.set_pad_button(static_cast<int>(PadButton::DpadDown), false);
            in.set_pad_button(static_cast<int>(PadButton::South), false);
            in.set_key(Key::Escape, false);
            in.set_key(Key::W, false);
        });
        if (c.took) tw.step();  // a control's release took that frame too
        EXPECT_FALSE(ui().took_input());
    }
}

}  // namespace
}  // namespace dh::test
