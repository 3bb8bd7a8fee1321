/*
 * Plugs a virtual controller into SDL and checks what the game's input reports: button edges and
 * holds, stick and d-pad axes, and controllers that come and go. A test changes the controller
 * with press or tilt, then calls step() so the world picks the change up before in() is read.
 * attach and detach share joystick_, which is null while nothing is plugged in; this lets a test
 * unplug the controller itself and still go through TearDown.
 */
#include <gtest/gtest.h>

#include "tests/platform/input/device_fixture.h"

namespace dh::test {
namespace {

/// A game controller plugged in through SDL's virtual joystick driver, which maps its buttons
/// and axes in the controller order (button 0 = A, the south button; axis 0 = left x).
class Controller : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so without this check
        // attach would run on an SDL that did not start.
        if (HasFatalFailure()) return;
        attach();
    }
    void TearDown() override {
        // The joystick has to be closed while SDL still runs; the base TearDown calls SDL_Quit.
        detach();
        DeviceTest::TearDown();
    }

    void attach() {
        // The third argument is a count, so the buttons run from 0 up to the one before MISC1,
        // which is d-pad right. The last argument asks for no hats.
        index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                           SDL_CONTROLLER_BUTTON_MISC1, 0);
        ASSERT_GE(index_, 0) << SDL_GetError();
        joystick_ = SDL_JoystickOpen(index_);
        ASSERT_NE(joystick_, nullptr) << SDL_GetError();
        step();  // the controller arrives
    }
    void detach() {
        // Makes a second call do nothing, as when TearDown follows a test that has already
        // unplugged.
        if (!joystick_) return;
        SDL_JoystickClose(joystick_);
        SDL_JoystickDetachVirtual(index_);
        joystick_ = nullptr;
    }
    void press(int button, bool down) { ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick_, button, down), 0); }
    void tilt(SDL_GameControllerAxis axis, float v) {
        // Expects v from -1 to 1. The cast drops the fraction, so 0.6 becomes 19660 and not
        // 19660.2, which is one reason the stick tests compare with a tolerance.
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick_, axis, static_cast<Sint16>(v * 32767)), 0);
    }

    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

TEST_F(Controller, ButtonsZeroAndOneGoDownHoldAndComeUp) {
    ASSERT_EQ(devices().controller_count(), 1);

    press(SDL_CONTROLLER_BUTTON_A, true);
    step();
    EXPECT_TRUE(in().pad_down(0));
    EXPECT_TRUE(in().pad_button(0));
    EXPECT_FALSE(in().pad_down(1));
    EXPECT_TRUE(in().any_key_down());
    EXPECT_TRUE(in().button_down(Button::Jump)) << "the south button jumps";

    // Nothing changes before this step: the down edge ends while the hold goes on.
    step();
    EXPECT_FALSE(in().pad_down(0));
    EXPECT_TRUE(in().pad_button(0));
    EXPECT_TRUE(in().button(Button::Jump));

    // A second press while the first button is held is a new edge for itself and for any_key_down,
    // but not for button 0 or Jump.
    press(SDL_CONTROLLER_BUTTON_B, true);
    step();
    EXPECT_TRUE(in().pad_down(1));
    EXPECT_FALSE(in().pad_down(0));
    EXPECT_TRUE(in().any_key_down());
    EXPECT_FALSE(in().button_down(Button::Jump));

    press(SDL_CONTROLLER_BUTTON_A, false);
    step();
    EXPECT_TRUE(in().pad_up(0));
    EXPECT_FALSE(in().pad_button(0));
    EXPECT_TRUE(in().pad_button(1));
    EXPECT_TRUE(in().button_up(Button::Jump));

    press(SDL_CONTROLLER_BUTTON_B, false);
    step();
    EXPECT_TRUE(in().pad_up(1));
    EXPECT_FALSE(in().any_key());
}

TEST_F(Controller, LeftStickWalksPastARadialDeadZone) {
    struct Case {
        float x, y;          // SDL's stick: y down
        float horizontal, vertical;
    };
    const Case cases[] = {
        {1, 0, 1, 0},
        {0, -1, 0, 1},       // pushed up walks forward
        {0.15f, 0, 0, 0},    // inside the dead zone
        {0.6f, 0, 0.5f, 0},  // (0.6 - 0.2) / 0.8
        {-0.36f, 0.48f, -0.3f, -0.4f},  // length 0.6: scaled to 0.5 along its own direction
    };
    // Both axes are set in each case because the virtual stick keeps its last position.
    for (const Case& c : cases) {
        tilt(SDL_CONTROLLER_AXIS_LEFTX, c.x);
        tilt(SDL_CONTROLLER_AXIS_LEFTY, c.y);
        step();
        EXPECT_NEAR(in().axis(Axis::Horizontal), c.horizontal, 2e-4) << c.x << "," << c.y;
        EXPECT_NEAR(in().axis(Axis::Vertical), c.vertical, 2e-4) << c.x << "," << c.y;
        EXPECT_NEAR(in().axis_raw(Axis::Horizontal), c.horizontal, 2e-4) << "sticks are not ramped";
    }
}

TEST_F(Controller, RightStickLooksAtItsSpeedPerSecond) {
    tilt(SDL_CONTROLLER_AXIS_RIGHTX, 1);
    tilt(SDL_CONTROLLER_AXIS_RIGHTY, 0);
    step();
    EXPECT_NEAR(in().axis(Axis::MouseX), 0.4f, 1e-4);  // 20 per second over 0.02 s
    EXPECT_NEAR(in().axis(Axis::MouseY), 0.0f, 1e-4);
    // The sideways tilt from before would otherwise still turn the view.
    tilt(SDL_CONTROLLER_AXIS_RIGHTX, 0);
    tilt(SDL_CONTROLLER_AXIS_RIGHTY, -1);
    step();
    EXPECT_NEAR(in().axis(Axis::MouseX), 0.0f, 1e-4);
    EXPECT_NEAR(in().axis(Axis::MouseY), 0.4f, 1e-4) << "pushed up looks up";
}

TEST_F(Controller, DpadRampsLikeKeys) {
    press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    step();
    // As a digital source the d-pad goes through the key ramp, 3 per second over 0.02 s, while a
    // stick gives its full value at once.
    EXPECT_FLOAT_EQ(in().axis(Axis::Horizontal), 0.06f);
    EXPECT_TRUE(in().pad_down(SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
}

TEST_F(Controller, UnpluggingReleasesWhatItHeld) {
    press(SDL_CONTROLLER_BUTTON_A, true);
    step();
    ASSERT_TRUE(in().pad_button(0));
    // No button release is sent, so the up edges below must come from the controller's
    // disappearance.
    detach();
    step();
    EXPECT_EQ(devices().controller_count(), 0);
    EXPECT_TRUE(in().pad_up(0));
    EXPECT_FALSE(in().button(Button::Jump));
    EXPECT_TRUE(in().button_up(Button::Jump));
}

TEST_F(Controller, AControllerPresentBeforeTheDevicesStartIsOpened) {
    // Replaces the world from SetUp while the joystick stays attached. The new devices see no
    // fresh plugging in by the test, and the count is checked before any step.
    make_world();
    EXPECT_EQ(devices().controller_count(), 1);
    press(SDL_CONTROLLER_BUTTON_B, true);
    step();
    EXPECT_TRUE(in().pad_down(1));
}

}  // namespace
}  // namespace dh::test
