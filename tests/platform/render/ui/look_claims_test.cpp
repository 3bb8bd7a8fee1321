// A finger or mouse press that lands on an on-screen control works the control and does not also
// turn the view: real SDL events through the input devices, as on a phone or a desktop.

#include "platform/render/ui/image.h"
#include "tests/platform/input/device_fixture.h"
#include "tests/platform/render/ui/ui_fixture.h"

namespace dh::test {
namespace {

// On an 800 x 600 screen: the walk control at the bottom left (x 20..120, y 480..580) and a
// control under a panel image at the top right.
const char* kScene = R"({"objects": [
  {"name": "Target", "components": [{"type": "ControlTarget"}]},
  {"name": "Forward", "components": [{"type": "ScreenControl", "anchor": "bottom_left", "offset": [20, -20],
     "size": [100, 100], "on_press": {"target": "Target", "operation": "downer"},
     "on_release": {"target": "Target", "operation": "upder"}}]},
  {"name": "Hidden", "components": [{"type": "ScreenControl", "anchor": "top_right", "size": [100, 100],
     "on_press": {"target": "Target", "operation": "ping"}}]},
  {"name": "Panel", "components": [{"type": "Image", "anchor": "top_right", "size": [200, 200], "order": 1}]}
]})";

class LookClaims : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        register_ui_components();
        ComponentRegistry::instance().add<ControlTarget>("ControlTarget");
        install_ui(world());
        world().app().set_screen_size(800, 600);
        UiSystem::of(world()).set_reference_resolution({800, 600});
        tw().load(kScene);
        step();  // the UI publishes where its controls are
    }
    ControlTarget& target() { return tw().get<ControlTarget>("Target"); }
    float look() const { return const_cast<LookClaims*>(this)->in().axis(Axis::MouseX); }
};

// Fractions of the screen for finger events: on the walk control, on free screen, on the panel.
constexpr float kOnControl[2] = {70.0f / 800, 530.0f / 600};
constexpr float kFree[2] = {0.5f, 0.5f};
constexpr float kOnPanel[2] = {750.0f / 800, 50.0f / 600};

TEST_F(LookClaims, FingerThatPressesAControlDoesNotTurnTheViewWhileAnotherFingerDoes) {
    struct Case {
        const char* where;
        const float* at;
        bool presses;
        float look;  // "Mouse X" after a drag of 0.01 of the screen width: 8 pixels x 0.1
    };
    const Case cases[] = {
        {"on the walk control", kOnControl, true, 0},
        {"on free screen", kFree, false, 0.8f},
        {"on a panel over a control", kOnPanel, false, 0.8f},
    };
    SDL_FingerID id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        target().calls.clear();
        finger(SDL_FINGERDOWN, id, c.at[0], c.at[1]);
        step();
        EXPECT_EQ(target().follow, c.presses ? 1 : 0);
        finger(SDL_FINGERMOTION, id, c.at[0] + 0.01f, c.at[1], 0.01f, 0);
        step();
        EXPECT_NEAR(look(), c.look, 1e-4);
        EXPECT_TRUE(target().calls.empty() || target().calls == std::vector<std::string>{"downer"});
        finger(SDL_FINGERUP, id, c.at[0] + 0.01f, c.at[1]);
        step();
        ++id;
    }

    // Holding the walk control with one finger and looking with another: only the second turns.
    finger(SDL_FINGERDOWN, 10, kOnControl[0], kOnControl[1]);
    finger(SDL_FINGERDOWN, 11, kFree[0], kFree[1]);
    step();
    finger(SDL_FINGERMOTION, 10, kOnControl[0] + 0.02f, kOnControl[1], 0.02f, 0);
    finger(SDL_FINGERMOTION, 11, kFree[0] + 0.01f, kFree[1], 0.01f, 0);
    step();
    EXPECT_NEAR(look(), 0.8f, 1e-4);
    EXPECT_EQ(target().follow, 1);
    // Once lifted, the same finger id looks again.
    finger(SDL_FINGERUP, 10, kOnControl[0] + 0.02f, kOnControl[1]);
    step();
    EXPECT_EQ(target().follow, 0);
    finger(SDL_FINGERDOWN, 10, kFree[0], kFree[1]);
    step();
    finger(SDL_FINGERMOTION, 10, kFree[0] + 0.01f, kFree[1], 0.01f, 0);
    step();
    EXPECT_NEAR(look(), 0.8f, 1e-4);
}

TEST_F(LookClaims, MouseHeldOnAControlDoesNotTurnTheViewUntilReleased) {
    mouse_button(SDL_BUTTON_LEFT, true, 70, 530);
    step();
    EXPECT_EQ(target().follow, 1);
    mouse_motion(80, 530, 10, 0);
    step();
    EXPECT_EQ(look(), 0);
    mouse_button(SDL_BUTTON_LEFT, false, 80, 530);
    mouse_motion(90, 530, 10, 0);
    step();
    EXPECT_EQ(target().follow, 0);
    EXPECT_NEAR(look(), 1.0f, 1e-4);
    // A press on free screen looks as it drags.
    mouse_button(SDL_BUTTON_LEFT, true, 400, 300);
    mouse_motion(410, 300, 10, 0);
    step();
    EXPECT_NEAR(look(), 1.0f, 1e-4);
    mouse_button(SDL_BUTTON_LEFT, false, 410, 300);
    step();
}

}  // namespace
}  // namespace dh::test
