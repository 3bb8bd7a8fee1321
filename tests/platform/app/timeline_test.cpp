/*
 * Checks how scripted events become input state, frame by frame. Most tests hand a timeline to the
 * whole runner, let an InputProbe sample the input in each frame and compare the frame numbers in
 * which a condition held. Events name either a frame, counted from 1, or a time, which at the
 * fixture's dt of 0.1 puts 0.2 s in frame 2. The finger test instead feeds a parsed timeline
 * straight into a test world, because the probe does not record touches.
 */
#include <gtest/gtest.h>

#include "platform/app/timeline.h"
#include "tests/platform/app/run_fixture.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

using nlohmann::json;

class TimelineRun : public RunnerTest {
protected:
    // The base set-up has to come first: it writes its own main.json and sets the default options,
    // both of which are replaced here. Two probes sample in each frame, so `input_samples()` grows
    // by two per frame and tests pick one probe's share with `samples_of`.
    void SetUp() override {
        RunnerTest::SetUp();
        write("scenes/main.json", R"({"objects": [
            {"name": "F", "components": [{"type": "InputProbe", "key": "f"}]},
            {"name": "Space", "components": [{"type": "InputProbe", "key": "space"}]}]})");
        opts.frames = 7;
    }
    // A failed ASSERT only leaves this helper, not the test that called it. Callers that index
    // into the samples therefore check their number first.
    void run_ok() {
        Outcome r = run_captured();
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // Gives frame numbers, not indices: the first sample is frame 1.
    template <class F>
    static std::vector<int> frames_where(const std::vector<InputSample>& samples, F pred) {
        std::vector<int> out;
        for (const auto& s : samples)
            if (pred(s)) out.push_back(static_cast<int>(s.frame));
        return out;
    }
};

TEST_F(TimelineRun, KeyIsDownInOneFrameAndHeldUntilReleased) {
    // The times 0.2 and 0.5 fall in frames 2 and 5. The key no longer counts as held in the frame
    // that releases it, so it is held in 2 to 4 and up in 5.
    timeline(R"([{"t": 0.2, "key": "f"}, {"t": 0.5, "key": "f", "down": false}, {"frame": 3, "press": "space"}])");
    run_ok();
    auto f = samples_of("f");
    ASSERT_EQ(f.size(), 7u);
    EXPECT_EQ(frames_where(f, [](auto& s) { return s.down; }), (std::vector<int>{2}));
    EXPECT_EQ(frames_where(f, [](auto& s) { return s.held; }), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(frames_where(f, [](auto& s) { return s.up; }), (std::vector<int>{5}));
    // "press" goes down for one frame and lets go by itself in the next.
    auto space = samples_of("space");
    EXPECT_EQ(frames_where(space, [](auto& s) { return s.down; }), (std::vector<int>{3}));
    EXPECT_EQ(frames_where(space, [](auto& s) { return s.held; }), (std::vector<int>{3}));
    EXPECT_EQ(frames_where(space, [](auto& s) { return s.up; }), (std::vector<int>{4}));
}

// An event sets a value that stays until another event changes it. The events are also listed out
// of frame order, with frame 4 ahead of frame 3.
TEST_F(TimelineRun, AxesButtonsAndPointerKeepTheirValuesUntilChanged) {
    timeline(R"({"events": [
        {"t": 0.1, "axis": "Horizontal", "value": 0.5},
        {"t": 0.3, "axis": "Horizontal", "value": -3},
        {"frame": 2, "axis": "Mouse X", "value": 0.25},
        {"frame": 2, "button": "Jump"},
        {"frame": 4, "button": "Jump", "down": false},
        {"frame": 3, "pointer": [100, 50]},
        {"frame": 3, "pointer_button": 0},
        {"frame": 3, "pad_button": 3}]})");
    run_ok();
    auto f = samples_of("f");
    ASSERT_EQ(f.size(), 7u);
    std::vector<float> horizontal, mouse_x;
    for (const auto& s : f) {
        horizontal.push_back(s.horizontal);
        mouse_x.push_back(s.mouse_x);
    }
    EXPECT_EQ(horizontal, (std::vector<float>{0.5f, 0.5f, -1, -1, -1, -1, -1}));  // clamped to [-1, 1]
    // Mouse X is set once, in frame 2, and is not reset to 0 in the frames after.
    EXPECT_EQ(mouse_x, (std::vector<float>{0, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(frames_where(f, [](auto& s) { return s.jump; }), (std::vector<int>{2, 3}));
    EXPECT_EQ(frames_where(f, [](auto& s) { return s.jump_down; }), (std::vector<int>{2}));
    EXPECT_EQ(frames_where(f, [](auto& s) { return s.pointer == Vec2(100, 50); }), (std::vector<int>{3, 4, 5, 6, 7}));
    EXPECT_EQ(frames_where(f, [](auto& s) { return s.pointer0 && s.pad3; }), (std::vector<int>{3, 4, 5, 6, 7}));
}

TEST_F(TimelineRun, ScriptedKeysMoveTheBoundAxesAndButtonsAsAKeyboardDoes) {
    // "d" walks right with the key ramp (3 units a second up and down at dt 0.1); "space" jumps.
    timeline(R"([{"frame": 1, "key": "d"}, {"frame": 5, "key": "d", "down": false}, {"frame": 2, "press": "space"}])");
    // Frame 8 is where the released axis is back at 0.
    opts.frames = 8;
    run_ok();
    auto f = samples_of("f");
    ASSERT_EQ(f.size(), 8u);
    // Each frame moves the axis by 3 * 0.1 = 0.3. It stops at 1 in frame 4 instead of reaching
    // 1.2, starts falling in frame 5, where the key is released, and stops at 0 in frame 8 instead
    // of passing to -0.2. The comparison allows for float rounding in the repeated steps.
    const std::vector<float> expected{0.3f, 0.6f, 0.9f, 1, 0.7f, 0.4f, 0.1f, 0};
    for (std::size_t i = 0; i < f.size(); ++i) EXPECT_NEAR(f[i].horizontal, expected[i], 1e-6) << "frame " << i + 1;
    EXPECT_EQ(frames_where(f, [](auto& s) { return s.jump_down; }), (std::vector<int>{2}));
    EXPECT_EQ(frames_where(f, [](auto& s) { return s.jump; }), (std::vector<int>{2}));
}

TEST_F(TimelineRun, ScriptedControllerButtonsPressTheNamedButtonsBoundToThem) {
    // North and the right shoulder are the flashlight's; F is a key of its own and south jumps.
    timeline(R"([{"frame": 2, "pad_button": 3}, {"frame": 3, "pad_button": 3, "down": false},
                 {"frame": 4, "pad_button": 10}, {"frame": 5, "pad_button": 10, "down": false},
                 {"frame": 6, "press": "f"}, {"frame": 7, "pad_button": 0}])");
    run_ok();
    auto f = samples_of("f");
    ASSERT_EQ(f.size(), 7u);
    // The F press in frame 6 adds nothing here. Button 3 is let go in frame 3, so button 10 gives
    // a fresh press in frame 4.
    EXPECT_EQ(frames_where(f, [](auto& s) { return s.flashlight_down; }), (std::vector<int>{2, 4}));
    EXPECT_EQ(frames_where(f, [](auto& s) { return s.jump_down; }), (std::vector<int>{7}));
}

TEST_F(TimelineRun, EventsDueInOneFrameApplyInTimeOrderWhateverTheFileOrder) {
    // With dt 1 every timed event is due in frame 1: "f" must go down at 0.1 and up at 0.5.
    timeline(R"([{"frame": 1, "axis": "Vertical", "value": 1}, {"t": 0.5, "key": "f", "down": false},
                 {"frame": 2, "pointer": [1, 1]}, {"t": 0.1, "key": "f"}])");
    opts.dt = 1.0;
    opts.frames = 2;
    run_ok();
    auto f = samples_of("f");
    ASSERT_EQ(f.size(), 2u);
    // Applied in file order, the release would come before the press and the key would stay held
    // into frame 2. In time order one frame shows both edges and ends with the key up.
    EXPECT_TRUE(f[0].down);
    EXPECT_TRUE(f[0].up);
    EXPECT_FALSE(f[0].held);
    EXPECT_FALSE(f[1].held);
}

// `every` is 0 in these Counters, so they never count by themselves and each change of 100 comes
// from one `bump`. A call that ran twice would show up as 200.
TEST_F(TimelineRun, CallRunsTheOperationByNameOnceOnTheBehaviourAtThatPath) {
    write("scenes/main.json", R"({"objects": [
        {"name": "Panel", "components": [{"type": "Counter"}],
         "children": [{"name": "Button", "components": [{"type": "Counter"}, {"type": "Counter"}]}]}]})");
    // The first event is never due; the calls behind it must still run exactly once.
    timeline(R"([{"t": 100, "key": "x"},
                 {"frame": 2, "call": "Panel:Counter.bump"},
                 {"t": 0.3, "call": "Panel/Button:Counter.bump"},
                 {"frame": 4, "call": "Nobody:Counter.bump"},
                 {"frame": 6, "call": "Panel:Counter.quit"}])");
    // 100 frames are 10 s at dt 0.1, well short of the event at 100 s. The run ends earlier,
    // through the scripted `quit` in frame 6.
    opts.frames = 100;
    opts.watch = {"Panel:Counter.count", "Panel/Button:Counter.count"};
    run_ok();
    auto lines = trace();
    EXPECT_EQ(watched(lines, "Panel:Counter.count"), (std::vector<std::pair<int, json>>{{1, 0}, {2, 100}}));
    // `Button` carries two Counters, so this also requires the call and the watch to pick the same
    // one.
    EXPECT_EQ(watched(lines, "Panel/Button:Counter.count"), (std::vector<std::pair<int, json>>{{1, 0}, {3, 100}}));
    // A path that finds nothing is logged and the run goes on.
    bool logged = false;
    for (const auto& l : events(lines, "log"))
        logged = logged || (l["frame"] == 4 && l["level"] == "error" &&
                            l["text"].get<std::string>().ends_with("call: no object at path \"Nobody\""));
    EXPECT_TRUE(logged);
    EXPECT_EQ(lines.back().at("event"), "quit");
    EXPECT_EQ(lines.back().at("frame"), 6);
}

// Time 0 lies before the first frame, yet the event must not be lost: it takes effect in frame 1,
// together with events that name that frame.
TEST_F(TimelineRun, EventAtTimeZeroLandsInTheFirstFrame) {
    timeline(R"([{"t": 0, "press": "f"}, {"frame": 1, "press": "space"}])");
    opts.frames = 2;
    run_ok();
    EXPECT_EQ(frames_where(samples_of("f"), [](auto& s) { return s.down; }), (std::vector<int>{1}));
    EXPECT_EQ(frames_where(samples_of("space"), [](auto& s) { return s.down; }), (std::vector<int>{1}));
}

// Fingers touch, move and stay down until lifted (where they are, without "at"), each its own
// touch as a device's; a finger event without a place to go down at, or past 9, is refused.
TEST(TimelineFingers, FingersTouchMoveAndStayDownUntilLifted) {
    Timeline tl = Timeline::parse(R"([
        {"frame": 1, "finger": 0, "at": [30, 20]},
        {"frame": 2, "finger": 1, "at": [200, 100]},
        {"frame": 3, "finger": 1, "at": [210, 100]},
        {"frame": 4, "finger": 0, "down": false}])", "fingers.json");
    TestWorld tw{0.02};
    // The lambda holds `tl` by reference. `tl` is declared before the world and so is destroyed
    // after it.
    tw->set_input_feed([&](World& w) { tl.feed(w); });
    // Returns a pointer into the world's list of touches, or null when no touch has that id. It is
    // looked up again after each step, since a step may change the list.
    auto at = [&](std::int64_t id) -> const Touch* {
        for (const Touch& t : tw->input().touches())
            if (t.id == id) return &t;
        return nullptr;
    };
    tw.step();
    ASSERT_NE(at(0), nullptr);
    EXPECT_EQ(at(0)->position, Vec2(30, 20));
    // Runs frames 2 and 3, so finger 1 has gone down and moved by the time of the checks.
    tw.step(2);
    ASSERT_EQ(tw->input().touch_count(), 2);
    EXPECT_EQ(at(1)->position, Vec2(210, 100));
    // Movement since the previous frame: 210 - 200 = 10 across and none in the other direction.
    EXPECT_EQ(at(1)->delta, Vec2(10, 0));
    EXPECT_EQ(at(0)->phase, TouchPhase::Stationary);
    tw.step();
    ASSERT_NE(at(0), nullptr);
    // A lifted finger stays in the list for one more frame, marked as ended at its last position,
    // and is gone in the frame after.
    EXPECT_EQ(at(0)->phase, TouchPhase::Ended);
    EXPECT_EQ(at(0)->position, Vec2(30, 20));
    tw.step();
    EXPECT_EQ(at(0), nullptr);
    EXPECT_NE(at(1), nullptr) << "the other finger is still down";

    // In order: no place to go down at, a finger number past 9, a place with one coordinate, and a
    // key that does not belong to a finger event.
    for (const char* bad : {R"([{"t": 0, "finger": 0}])", R"([{"t": 0, "finger": 10, "at": [1, 1]}])",
                            R"([{"t": 0, "finger": 0, "at": [1]}])", R"([{"t": 0, "finger": 0, "at": [1, 1], "value": 2}])"}) {
        EXPECT_THROW(Timeline::parse(bad, "bad.json"), TimelineError) << bad;
    }
}

}  // namespace
}  // namespace dh::test
