/*
 * Drives an Input by hand, as a script or device would, and checks what can be read back in each
 * frame. The setters change the state at once; begin_frame() starts the next frame and clears what
 * belongs to one frame only, such as fresh presses, touch movement and ended touches. Held keys,
 * axes and live touches carry over.
 */
#include <gtest/gtest.h>

#include "platform/base/input.h"

namespace dh {
namespace {

TEST(InputState, ScriptedAxisSetsTheRawValueToo) {
    Input in;
    in.set_axis(Axis::Vertical, 0.25f);
    EXPECT_EQ(in.axis(Axis::Vertical), 0.25f);
    EXPECT_EQ(in.axis_raw(Axis::Vertical), 0.25f);
    in.begin_frame();
    EXPECT_EQ(in.axis(Axis::Vertical), 0.25f) << "axes hold until written again";
}

TEST(InputState, TouchPhasesFollowTheFrames) {
    Input in;
    in.set_touch(3, {10, 10}, true);
    in.set_touch(3, {12, 10}, true);
    ASSERT_EQ(in.touch_count(), 1);
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Began) << "a touch that moved in its first frame has begun";
    // Movement adds up within the frame: from (10, 10) to (12, 10).
    EXPECT_EQ(in.touches()[0].delta, Vec2(2, 0));

    in.begin_frame();
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Stationary);
    EXPECT_EQ(in.touches()[0].delta, Vec2(0));
    in.set_touch(3, {15, 14}, true);
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Moved);
    // Measured from the position at the end of the last frame: (15, 14) - (12, 10).
    EXPECT_EQ(in.touches()[0].delta, Vec2(3, 4));

    in.begin_frame();
    in.set_touch(3, {15, 14}, false);
    in.set_touch(3, {40, 40}, true);
    ASSERT_EQ(in.touch_count(), 2) << "lifted and touched again: the old touch ends, a new one begins";
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Ended);
    EXPECT_EQ(in.touches()[1].phase, TouchPhase::Began);
    // Two entries now carry finger 3; the move must reach the live one, not the one that ended.
    in.set_touch(3, {41, 40}, true);
    EXPECT_EQ(in.touches()[1].position, Vec2(41, 40));

    in.begin_frame();
    // The ended touch stays readable for the frame it ended in and is dropped by the next
    // begin_frame().
    ASSERT_EQ(in.touch_count(), 1);
    EXPECT_EQ(in.touches()[0].position, Vec2(41, 40));
    in.set_touch(9, {0, 0}, false);
    EXPECT_EQ(in.touch_count(), 1) << "an unknown finger lifting adds nothing";
}

TEST(InputState, EveryKindOfPressCountsAsAnyKey) {
    // The game resumes from pause on any key: a scripted "Jump" alone must do it, as a key would.
    struct Case {
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        const char* name;
        void (*press)(Input&, bool);
    } cases[] = {
        {"key", [](Input& in, bool down) { in.set_key(Key::F, down); }},
        {"named button", [](Input& in, bool down) { in.set_button(Button::Jump, down); }},
        {"pointer button 1", [](Input& in, bool down) { in.set_pointer_button(1, down); }},
        {"pad button 1", [](Input& in, bool down) { in.set_pad_button(1, down); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input in;
        c.press(in, true);
        EXPECT_TRUE(in.any_key_down());
        EXPECT_TRUE(in.any_key());
        in.begin_frame();
        c.press(in, true);  // still held: no new press
        EXPECT_FALSE(in.any_key_down());
        EXPECT_TRUE(in.any_key());
        in.begin_frame();
        c.press(in, false);
        EXPECT_FALSE(in.any_key_down()) << "letting go is no press";
        EXPECT_FALSE(in.any_key());
    }
}

TEST(InputState, KeyNamesRoundTripAndIgnoreCase) {
    // Starts at 1 to leave out the value 0, and stops before Count, which is only the number of
    // keys. The name "none" gives no key at all.
    for (int i = 1; i < static_cast<int>(Key::Count); ++i) {
        Key k = static_cast<Key>(i);
        EXPECT_EQ(key_from_name(key_name(k)), k) << key_name(k);
    }
    EXPECT_EQ(key_from_name("Space"), Key::Space);
    EXPECT_EQ(key_from_name("ESC"), Key::Escape);
    EXPECT_EQ(key_from_name("none"), std::nullopt);
    Input in;
    in.set_key(Key::Space, true);
    EXPECT_TRUE(in.key_down("Space"));
    EXPECT_TRUE(in.key("space"));
}

}  // namespace
}  // namespace dh
