/*
 * Feeds made-up SDL events to the input devices and checks what the game reads from Input: keys,
 * axes, mouse, touches, pointer lock and event listeners. The usual path is to push events with
 * the fixture's helpers, call step() so the world handles them in one frame, then read in(). Down
 * and up edges last one frame while held states last until a release, so the number of steps
 * between a push and a check matters. Some tests also install an input feed, which writes to Input
 * as a script would and competes with the devices for the same values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/input/device_fixture.h"

namespace dh::test {
namespace {

using Keyboard = DeviceTest;

TEST_F(Keyboard, KeyIsDownInItsFirstFrameHeldUntilReleasedAndUpOnlyInTheReleaseFrame) {
    key(SDLK_f, true);
    step();
    EXPECT_TRUE(in().key_down(Key::F));
    EXPECT_TRUE(in().key(Key::F));
    EXPECT_TRUE(in().key_down("f"));
    EXPECT_TRUE(in().any_key_down());
    EXPECT_FALSE(in().key_up(Key::F));

    // No events are pushed in these frames; the hold must persist by itself while the edge stays
    // gone.
    for (int i = 0; i < 3; ++i) {
        step();
        EXPECT_FALSE(in().key_down(Key::F)) << "frame " << i;
        EXPECT_TRUE(in().key(Key::F)) << "frame " << i;
        EXPECT_FALSE(in().any_key_down());
        EXPECT_TRUE(in().any_key());
    }

    key(SDLK_f, false);
    step();
    EXPECT_TRUE(in().key_up(Key::F));
    EXPECT_TRUE(in().key_up("f"));
    EXPECT_FALSE(in().key(Key::F));
    EXPECT_FALSE(in().key_down(Key::F));

    step();
    EXPECT_FALSE(in().key_up(Key::F));
    EXPECT_FALSE(in().any_key());
}

TEST_F(Keyboard, EveryKeyTheGameReadsArrivesByCodeAndByName) {
    struct Case {
        SDL_Keycode sdl;
        Key key;
        const char* name;
    };
    // Several SDL keys can share one Key: keypad Enter reads as Return and the Android back key as
    // Escape. The names "enter" and "esc" are further spellings of those two.
    const Case cases[] = {
        {SDLK_ESCAPE, Key::Escape, "escape"}, {SDLK_f, Key::F, "f"},     {SDLK_e, Key::E, "e"},
        {SDLK_l, Key::L, "l"},                {SDLK_o, Key::O, "o"},     {SDLK_q, Key::Q, "q"},
        {SDLK_1, Key::Digit1, "1"},           {SDLK_2, Key::Digit2, "2"}, {SDLK_3, Key::Digit3, "3"},
        {SDLK_4, Key::Digit4, "4"},           {SDLK_5, Key::Digit5, "5"}, {SDLK_SPACE, Key::Space, "space"},
        {SDLK_w, Key::W, "w"},                {SDLK_LEFT, Key::Left, "left"}, {SDLK_RETURN, Key::Return, "return"},
        {SDLK_KP_ENTER, Key::Return, "enter"}, {SDLK_LSHIFT, Key::LeftShift, "left shift"},
        {SDLK_F12, Key::F12, "f12"},          {SDLK_AC_BACK, Key::Escape, "esc"},
    };
    for (const Case& c : cases) {
        key(c.sdl, true);
        step();
        EXPECT_TRUE(in().key_down(c.key)) << c.name;
        EXPECT_TRUE(in().key_down(c.name)) << c.name;
        // Released before the next case, since Return and Escape each occur twice and a key still
        // held could hide the next press.
        key(c.sdl, false);
        step();
        EXPECT_TRUE(in().key_up(c.key)) << c.name;
        EXPECT_FALSE(in().key(c.name)) << c.name;
    }
}

TEST_F(Keyboard, TapWithinOneFrameShowsBothEdges) {
    // Both events fall into one step. The edges are kept apart from the held state, so a quick tap
    // is not lost although the key already reads as up, and Jump sees both edges too.
    key(SDLK_SPACE, true);
    key(SDLK_SPACE, false);
    step();
    EXPECT_TRUE(in().key_down(Key::Space));
    EXPECT_TRUE(in().key_up(Key::Space));
    EXPECT_FALSE(in().key(Key::Space));
    EXPECT_TRUE(in().button_down(Button::Jump));
    EXPECT_TRUE(in().button_up(Button::Jump));
    EXPECT_FALSE(in().button(Button::Jump));
}

TEST_F(Keyboard, AutoRepeatIsNoNewPress) {
    key(SDLK_e, true);
    key(SDLK_KP_PLUS, true);
    step();
    // The third argument marks the event as a repeat. Keypad plus has no Key of its own and shows
    // up only through any_key_down, so repeats have to be filtered there as well.
    key(SDLK_e, true, true);
    key(SDLK_KP_PLUS, true, true);
    step();
    EXPECT_FALSE(in().key_down(Key::E));
    EXPECT_FALSE(in().any_key_down()) << "not even for a key without a name";
    EXPECT_TRUE(in().key(Key::E));
}

TEST_F(Keyboard, KeysWithoutANameStillCountAsAnyKey) {
    key(SDLK_KP_PLUS, true);
    step();
    EXPECT_TRUE(in().any_key_down());
    // X1 lies outside the three pointer buttons but still counts as a press. Keypad plus is still
    // held here, so the new edge can only come from the mouse.
    mouse_button(SDL_BUTTON_X1, true);
    step();
    EXPECT_TRUE(in().any_key_down());
    step();
    EXPECT_FALSE(in().any_key_down());
}

TEST_F(Keyboard, UnknownKeyNameReadsAsNotPressed) {
    // F is held so that a lookup falling back to some pressed key would be noticed. A name that
    // matches no key reads as false and does not throw.
    key(SDLK_f, true);
    step();
    EXPECT_FALSE(in().key("eff"));
    EXPECT_FALSE(in().key_down(""));
}

TEST_F(Keyboard, JumpFollowsSpaceHeldNotItsPress) {
    key(SDLK_SPACE, true);
    step();
    EXPECT_TRUE(in().button_down(Button::Jump));
    // Five frames without events: the button stays held, but its down edge does not come back.
    step(5);
    EXPECT_TRUE(in().button(Button::Jump));
    EXPECT_FALSE(in().button_down(Button::Jump));
    key(SDLK_SPACE, false);
    step();
    EXPECT_TRUE(in().button_up(Button::Jump));
    EXPECT_FALSE(in().button(Button::Jump));
}

TEST_F(Keyboard, JumpCountsAsAnyKeyFromTheKeyboardAndFromTheScriptAlike) {
    key(SDLK_SPACE, true);
    step();
    EXPECT_TRUE(in().button_down(Button::Jump));
    EXPECT_TRUE(in().any_key_down());
    key(SDLK_SPACE, false);
    step();
    EXPECT_FALSE(in().any_key());

    // The script presses only the named button; the idle devices leave it standing.
    const std::uint64_t at = world().time().frame() + 1;
    // The feed runs in every step, so it compares the frame number to press just once, in the next
    // frame. It captures that number by value, as the feed is kept by the world.
    world().set_input_feed([at](World& w) {
        if (w.time().frame() == at) w.input().set_button(Button::Jump, true);
    });
    step();
    EXPECT_TRUE(in().button_down(Button::Jump));
    EXPECT_TRUE(in().any_key_down());
    // The feed writes nothing this time, yet the button stays held: devices without changes must
    // not overwrite it.
    step();
    EXPECT_FALSE(in().any_key_down());
    EXPECT_TRUE(in().any_key()) << "held by the script";
}

TEST_F(Keyboard, LosingFocusReleasesHeldKeysAndButtons) {
    key(SDLK_w, true);
    mouse_button(SDL_BUTTON_LEFT, true);
    step();
    // No release is pushed for W or the left button. SDL may never deliver one to a window without
    // focus, so losing focus has to let go of everything held.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    push(e);
    step();
    EXPECT_TRUE(in().key_up(Key::W));
    EXPECT_TRUE(in().pointer_up(0));
    EXPECT_FALSE(in().any_key());
}

using Axes = DeviceTest;

TEST_F(Axes, KeysRampTowardsFullAtSensitivityAndBackAtGravity) {
    key(SDLK_d, true);
    step();
    EXPECT_FLOAT_EQ(in().axis(Axis::Horizontal), 0.06f);  // 3 units per second over 0.02 s
    EXPECT_FLOAT_EQ(in().axis_raw(Axis::Horizontal), 1.0f);
    // Nine frames in all: 9 × 0.06 = 0.54.
    step(8);
    EXPECT_NEAR(in().axis(Axis::Horizontal), 0.54f, 1e-5);
    // 17 × 0.06 would be 1.02, so this is the frame in which the limit of 1 takes effect.
    step(8);
    EXPECT_NEAR(in().axis(Axis::Horizontal), 1.0f, 1e-5) << "17 frames reach full deflection";
    step();
    EXPECT_EQ(in().axis(Axis::Horizontal), 1.0f) << "never beyond 1";

    key(SDLK_d, false);
    step();
    // One frame of return takes off 0.06, so gravity is 3 per second as well. The raw value skips
    // the ramp and drops to 0 at once.
    EXPECT_NEAR(in().axis(Axis::Horizontal), 0.94f, 1e-5);
    EXPECT_EQ(in().axis_raw(Axis::Horizontal), 0.0f);
    // Twenty more frames could take off 1.2, more than the 0.94 left, so the value must stop
    // exactly at 0.
    step(20);
    EXPECT_EQ(in().axis(Axis::Horizontal), 0.0f) << "never past 0";
}

TEST_F(Axes, ReversingSnapsToZeroFirst) {
    key(SDLK_w, true);
    step(10);
    EXPECT_NEAR(in().axis(Axis::Vertical), 0.6f, 1e-5);
    // Release and opposite press arrive in one frame, so the axis goes straight from target 1 to
    // target -1. With the snap it lands on 0 - 0.06; without it, it would read 0.54.
    key(SDLK_w, false);
    key(SDLK_s, true);
    step();
    EXPECT_NEAR(in().axis(Axis::Vertical), -0.06f, 1e-5);
    EXPECT_EQ(in().axis_raw(Axis::Vertical), -1.0f);
}

TEST_F(Axes, OppositeKeysHeldTogetherCancel) {
    // A and the right arrow belong to opposite ends of the same axis, so the target is 0 and the
    // ramp never starts, even over five frames.
    key(SDLK_a, true);
    key(SDLK_RIGHT, true);
    step(5);
    EXPECT_EQ(in().axis(Axis::Horizontal), 0.0f);
    EXPECT_EQ(in().axis_raw(Axis::Horizontal), 0.0f);
}

TEST_F(Axes, MouseMovementIsScaledUnrampedAndLastsOneFrame) {
    // Movements within a frame add up, 6 + 4 right and 3 + 2 down, while the position comes from
    // the last event alone.
    mouse_motion(100, 20, 6, 3);
    mouse_motion(104, 22, 4, 2);
    step();
    EXPECT_FLOAT_EQ(in().axis(Axis::MouseX), 1.0f);   // 10 pixels right × 0.1
    EXPECT_FLOAT_EQ(in().axis(Axis::MouseY), -0.5f);  // 5 pixels down
    EXPECT_FLOAT_EQ(in().axis_raw(Axis::MouseX), 1.0f);
    EXPECT_EQ(in().pointer_position(), Vec2(104, 720 - 22)) << "from the bottom-left, y up";
    // With no new motion the axis falls to 0 at once; mouse movement is not a held state.
    step();
    EXPECT_EQ(in().axis(Axis::MouseX), 0.0f);
    EXPECT_EQ(in().axis(Axis::MouseY), 0.0f);
}

TEST_F(Axes, ScriptedValueStandsUntilADeviceChanges) {
    // The runner's timeline writes after the devices, in the same input step.
    float scripted = 0;
    bool write = false;
    // Captures the locals by reference, so the feed must not run after the test body ends.
    // Clearing write makes each value go in for one frame only, which shows whether it then stands
    // by itself.
    world().set_input_feed([&](World& w) {
        if (write) w.input().set_axis(Axis::Horizontal, scripted);
        write = false;
    });
    scripted = 0.5f;
    write = true;
    step();
    EXPECT_EQ(in().axis(Axis::Horizontal), 0.5f);
    step(10);
    EXPECT_EQ(in().axis(Axis::Horizontal), 0.5f) << "idle devices leave a scripted value alone";
    EXPECT_EQ(in().axis_raw(Axis::Horizontal), 0.5f);

    key(SDLK_d, true);
    // The ramp starts from the device's own value of 0 and not from the scripted 0.5, hence 0.06
    // and not 0.56.
    step();
    EXPECT_FLOAT_EQ(in().axis(Axis::Horizontal), 0.06f) << "a device that changes takes over";
    // After 21 frames the ramp has reached 1 and stopped. The key is still down, but the device's
    // value no longer changes, so it counts as idle and the script's -1 can stand.
    step(20);
    scripted = -1;
    write = true;
    step();
    EXPECT_EQ(in().axis(Axis::Horizontal), -1.0f) << "a key held steady lets the script win again";
    step();
    EXPECT_EQ(in().axis(Axis::Horizontal), -1.0f);
}

using Pointer = DeviceTest;

TEST_F(Pointer, MouseButtonsAreButtons0To2WithThePosition) {
    struct Case {
        Uint8 sdl;
        int index;
    };
    // The order differs from SDL's own numbering, in which middle comes before right, so the index
    // cannot be had by subtracting 1.
    for (Case c : {Case{SDL_BUTTON_LEFT, 0}, Case{SDL_BUTTON_RIGHT, 1}, Case{SDL_BUTTON_MIDDLE, 2}}) {
        mouse_button(c.sdl, true, 40, 700);
        step();
        EXPECT_TRUE(in().pointer_down(c.index)) << c.index;
        EXPECT_TRUE(in().pointer_button(c.index)) << c.index;
        EXPECT_TRUE(in().any_key_down()) << c.index;
        // SDL counts y from the top, Input from the bottom: 720 - 700 = 20.
        EXPECT_EQ(in().pointer_position(), Vec2(40, 20));
        for (int other = 0; other < Input::kPointerButtons; ++other)
            EXPECT_EQ(in().pointer_down(other), other == c.index) << c.index << " " << other;
        step();
        EXPECT_FALSE(in().pointer_down(c.index));
        EXPECT_TRUE(in().pointer_button(c.index));
        mouse_button(c.sdl, false, 40, 700);
        step();
        EXPECT_TRUE(in().pointer_up(c.index));
        EXPECT_FALSE(in().pointer_button(c.index));
    }
}

TEST_F(Pointer, MouseEventsMadeFromTouchesAreNotCountedTwice) {
    // SDL tags mouse events it makes from touches with this id. The same touch also arrives as a
    // finger event, so counting both would double it; the motion alone would add 50 × 0.1 = 5 to
    // the axis.
    mouse_button(SDL_BUTTON_LEFT, true, 10, 10, SDL_TOUCH_MOUSEID);
    mouse_motion(10, 10, 50, 0, SDL_TOUCH_MOUSEID);
    step();
    EXPECT_FALSE(in().pointer_down(0));
    EXPECT_EQ(in().axis(Axis::MouseX), 0.0f);
}

TEST_F(Pointer, TouchIsPointerButton0AndItsDragLooks) {
    finger(SDL_FINGERDOWN, 7, 0.25f, 0.5f);
    step();
    EXPECT_TRUE(in().pointer_down(0));
    // Fractions become pixels of a 1280 by 720 window: 0.25 × 1280 = 320, and 720 - 0.5 × 720 =
    // 360 from the bottom.
    EXPECT_EQ(in().pointer_position(), Vec2(320, 360));
    ASSERT_EQ(in().touch_count(), 1);
    EXPECT_EQ(in().touches()[0].id, 7);
    EXPECT_EQ(in().touches()[0].phase, TouchPhase::Began);

    // The drag is 0.01 × 1280 = 12.8 pixels right and 0.01 × 720 = 7.2 pixels up, since SDL's y
    // grows downwards.
    finger(SDL_FINGERMOTION, 7, 0.26f, 0.49f, 0.01f, -0.01f);
    step();
    EXPECT_NEAR(in().axis(Axis::MouseX), 1.28f, 1e-4);   // 12.8 pixels right × 0.1
    EXPECT_NEAR(in().axis(Axis::MouseY), 0.72f, 1e-4);   // 7.2 pixels up
    EXPECT_EQ(in().touches()[0].phase, TouchPhase::Moved);
    EXPECT_NEAR(in().touches()[0].delta.x, 12.8f, 1e-3);
    EXPECT_TRUE(in().pointer_button(0));

    // A finger that rests stays in the list as Stationary, but it no longer moves the look axes.
    step();
    EXPECT_EQ(in().axis(Axis::MouseX), 0.0f);
    EXPECT_EQ(in().touches()[0].phase, TouchPhase::Stationary);

    finger(SDL_FINGERUP, 7, 0.26f, 0.49f);
    step();
    EXPECT_TRUE(in().pointer_up(0));
    // A lifted finger stays listed for one frame, so that the game can see the Ended phase, and is
    // gone in the next.
    ASSERT_EQ(in().touch_count(), 1);
    EXPECT_EQ(in().touches()[0].phase, TouchPhase::Ended);
    step();
    EXPECT_EQ(in().touch_count(), 0);
}

TEST_F(Pointer, ButtonZeroStaysHeldWhileAnyFingerIsDown) {
    finger(SDL_FINGERDOWN, 1, 0.1f, 0.9f);
    step();
    finger(SDL_FINGERDOWN, 2, 0.9f, 0.9f);
    step();
    EXPECT_EQ(in().touch_count(), 2);
    EXPECT_FALSE(in().pointer_down(0)) << "the second finger is no new press";
    // Lifting the first finger while the second is down must not release button 0; the up edge
    // waits for the last finger.
    finger(SDL_FINGERUP, 1, 0.1f, 0.9f);
    step();
    EXPECT_TRUE(in().pointer_button(0));
    EXPECT_FALSE(in().pointer_up(0));
    finger(SDL_FINGERUP, 2, 0.9f, 0.9f);
    step();
    EXPECT_TRUE(in().pointer_up(0));
}

TEST_F(Pointer, LockAndVisibilityReachSdl) {
    // These calls only record what the game wants. The SDL state is checked after step(), which
    // passes the wish on.
    in().set_pointer_visible(false);
    in().set_pointer_locked(true);
    step();
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_TRUE);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_TRUE(devices().pointer_lock_applied());
    EXPECT_EQ(in().pointer_position(), Vec2(640, 360)) << "a locked pointer sits at the centre";

    // The position in this event, (5, 5), is ignored while locked and only the relative movement
    // counts: 30 × 0.1 = 3.
    mouse_motion(5, 5, 30, 0);
    step();
    EXPECT_FLOAT_EQ(in().axis(Axis::MouseX), 3.0f) << "a locked pointer still looks";
    EXPECT_EQ(in().pointer_position(), Vec2(640, 360));

    in().set_pointer_locked(false);
    in().set_pointer_visible(true);
    step();
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

/// Locks the pointer on creation, as a play scene does.
struct LocksPointer : Behaviour {
    void on_create() override {
        input().set_pointer_visible(false);
        input().set_pointer_locked(true);
    }
    void on_frame() override {
        if (input().key_down(Key::Escape)) input().set_pointer_locked(false);
    }
};

TEST_F(Pointer, ABehaviourSwitchesTheLockWithinItsFrame) {
    // The type has to be registered before load, because the scene text refers to it by this name.
    ComponentRegistry::instance().add<LocksPointer>("LocksPointer");
    tw().load(R"({"objects": [{"name": "Main", "components": [{"type": "LocksPointer"}]}]})");
    step();
    // on_create asked for the lock, and one step is enough for SDL to have it.
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_TRUE);
    key(SDLK_ESCAPE, true);
    step();
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE) << "applied at the end of the frame that asked";
}

// Runs on the "offscreen" driver, which cannot switch relative mouse mode. The override takes
// effect because the fixture asks for the driver in SetUp, not in its constructor.
class PointerWithoutLock : public DeviceTest {
protected:
    const char* video_driver() const override { return "offscreen"; }
};

TEST_F(PointerWithoutLock, LockThatTheDisplayRefusesWarnsOnceAndThePointerKeepsWorking) {
    // Each round asks again after giving up the lock. With the request after the loop that makes
    // four refusals, and still only one warning may be logged.
    for (int i = 0; i < 3; ++i) {
        in().set_pointer_locked(true);
        step();
        in().set_pointer_locked(false);
        step();
    }
    in().set_pointer_locked(true);
    step();
    EXPECT_FALSE(devices().pointer_lock_applied());
    EXPECT_TRUE(in().pointer_locked()) << "the game's wish stands";
    int warnings = 0;
    for (const auto& line : world().log().lines())
        if (line.text.starts_with("input: the pointer cannot be locked here")) ++warnings;
    EXPECT_EQ(warnings, 1);
    mouse_motion(300, 200, 1, 1);
    step();
    // Since the lock was refused, the position must follow the mouse and not stay at the centre:
    // 720 - 200 = 520.
    EXPECT_EQ(in().pointer_position(), Vec2(300, 520)) << "a free pointer reports where it is";
}

using Events = DeviceTest;

TEST_F(Events, ListenersSeeEveryPolledEventUntilRemoved) {
    std::vector<Uint32> seen, seen_too;
    int first = devices().add_event_listener([&](const SDL_Event& e) { seen.push_back(e.type); });
    devices().add_event_listener([&](const SDL_Event& e) { seen_too.push_back(e.type); });
    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    resize.window.event = SDL_WINDOWEVENT_RESIZED;
    push(resize);
    key(SDLK_f, true);
    step();
    // Compares the whole list, so events must reach the listener once each and in the order they
    // were pushed.
    EXPECT_EQ(seen, (std::vector<Uint32>{SDL_WINDOWEVENT, SDL_KEYDOWN}));
    EXPECT_EQ(seen_too, seen);
    EXPECT_TRUE(in().key_down(Key::F)) << "input read the key as well";

    // Only the first listener goes, by the id it got when added. The key release that follows
    // reaches the second one, which ends with three events against two.
    devices().remove_event_listener(first);
    key(SDLK_f, false);
    step();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen_too.size(), 3u);
}

TEST_F(Events, ClosingTheWindowAsksTheApplicationToQuit) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    push(e);
    step();
    // The quit event is passed on as a request that can be read from app() after the step; the
    // test's world itself carries on.
    EXPECT_TRUE(world().app().quit_requested());
}

TEST(InputModule, AScriptedRunWithoutVideoHasNoDevices) {
    // A plain TEST without the fixture, so nothing here starts SDL. The check guards the premise,
    // as fixture tests in the same process do start it and must have shut it down.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    TestWorld tw;
    // Called with default settings, unlike the fixture, which sets window to true. Callers must
    // therefore expect a null InputDevices in such a run.
    install_input_module(tw.world());
    EXPECT_EQ(tw->subsystem<InputDevices>(), nullptr);
}

}  // namespace
}  // namespace dh::test
