/*
 * Checks how a bindings text becomes an InputBindings value, how raw input is shaped into axis
 * values, and what a world does with the bindings file under its data root. The parsing tests call
 * parse and load directly and compare with defaults(); the shaping tests feed plain numbers to
 * ramp_axis and stick_dead_zone, with no world. The BindingFile tests need an order: write the
 * file, call make_world on that root, then push keys and step, because the bindings are read while
 * the devices are installed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/input/bindings.h"
#include "tests/platform/input/device_fixture.h"

namespace dh::test {
namespace {

// Ties two copies of the same settings together: changing the shipped file or defaults() alone
// fails here, so edit both.
TEST(Bindings, ShippedFileSaysWhatTheBuiltInBindingsSay) {
    InputBindings shipped = InputBindings::load(source_dir() / kBindingsFile);
    EXPECT_TRUE(shipped == InputBindings::defaults());
}

TEST(Bindings, AnEntryChangesOnlyTheSettingsItNames) {
    InputBindings b = InputBindings::parse(R"({
        "axes": {"Horizontal": {"sensitivity": 6, "positive": ["l"]}, "Mouse Y": {"invert": true}},
        "buttons": {"Jump": {"keys": ["e", "Return"]}},
        "_note": "comments are keys that start with an underscore"
    })", "b.json");
    // Settings the text leaves out are mostly compared with defaults() instead of literals, so a
    // new default gravity, for instance, needs no change here.
    InputBindings d = InputBindings::defaults();
    const AxisBinding& h = b.axis(Axis::Horizontal);
    EXPECT_EQ(h.sensitivity, 6);
    // A named list replaces the built-in one and is not added to it: L is the only positive key
    // left.
    EXPECT_EQ(h.positive, (std::vector<Key>{Key::L}));
    EXPECT_EQ(h.negative, d.axis(Axis::Horizontal).negative);
    EXPECT_EQ(h.gravity, d.axis(Axis::Horizontal).gravity);
    EXPECT_EQ(h.stick, StickAxis::LeftX);
    EXPECT_TRUE(b.axis(Axis::MouseY).invert);
    EXPECT_EQ(b.axis(Axis::MouseY).mouse, MotionAxis::Y);
    EXPECT_TRUE(b.axis(Axis::Vertical) == d.axis(Axis::Vertical));
    EXPECT_EQ(b.button(Button::Jump).keys, (std::vector<Key>{Key::E, Key::Return}));
    EXPECT_EQ(b.button(Button::Jump).pad, (std::vector<PadButton>{PadButton::South}));
}

TEST(Bindings, NamesAcceptAliasesAndNullRemovesASource) {
    // Null clears a source, whereas leaving the setting out would keep its default.
    InputBindings b = InputBindings::parse(R"({"axes": {"Mouse X": {"stick": null, "mouse": null},
        "Horizontal": {"pad_positive": ["B", "dpad right"]}}})", "b.json");
    EXPECT_EQ(b.axis(Axis::MouseX).stick, StickAxis::None);
    EXPECT_EQ(b.axis(Axis::MouseX).mouse, MotionAxis::None);
    // "B" is another name for the south button's neighbour, East. The list keeps the order of the
    // text.
    EXPECT_EQ(b.axis(Axis::Horizontal).pad_positive, (std::vector<PadButton>{PadButton::East, PadButton::DpadRight}));
}

TEST(Bindings, BadFilesNameTheFileTheEntryAndTheProblem) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Syntax errors give line and column; errors of meaning give the path of the entry instead.
    // The first text is 9 characters long, so 1:10 is just past its end, and column 41 in the
    // second is where 1e999 starts. 1e39 still parses as a number and is caught by the range
    // check. List positions count from 0, so the misspelt second key is positive[1].
    const Case cases[] = {
        {R"({"axes": )", "b.json:1:10: malformed JSON"},
        {R"({"axes": {"Horizontal": {"sensitivity": 1e999}}})", "b.json:1:41: the number 1e999 is too large for any value"},
        {R"({"axes": {"Horizontal": {"sensitivity": 1e39}}})",
         "b.json: axes[\"Horizontal\"].sensitivity: 1e+39 is out of range (0 to 1e+06)"},
        {R"([1, 2])", "b.json: top level: expected an object"},
        {R"({"axis": {}})", "b.json: axis: unknown section (sections: axes, buttons)"},
        {R"({"axes": {"Mouse Z": {}}})",
         "b.json: axes[\"Mouse Z\"]: unknown axis (axes: Horizontal, Vertical, Mouse X, Mouse Y)"},
        {R"({"axes": {"Horizontal": {"positive": ["d", "rigth"]}}})",
         "b.json: axes[\"Horizontal\"].positive[1]: unknown key \"rigth\" (keys: a, b, c"},
        {R"({"axes": {"Horizontal": {"sensitivty": 3}}})",
         "b.json: axes[\"Horizontal\"].sensitivty: unknown setting (settings: negative, positive"},
        {R"({"axes": {"Horizontal": {"sensitivity": "fast"}}})",
         "b.json: axes[\"Horizontal\"].sensitivity: expected a number of at least 0"},
        {R"({"axes": {"Vertical": {"gravity": -1}}})", "b.json: axes[\"Vertical\"].gravity: expected a number of at least 0"},
        {R"({"axes": {"Vertical": {"dead_zone": 1}}})",
         "b.json: axes[\"Vertical\"].dead_zone: expected a number from 0 to below 1"},
        {R"({"axes": {"Vertical": {"negative": "s"}}})", "b.json: axes[\"Vertical\"].negative: expected a list of names"},
        {R"({"axes": {"Vertical": {"negative": [3]}}})", "b.json: axes[\"Vertical\"].negative[0]: expected a name"},
        {R"({"axes": {"Mouse X": {"stick": "right z"}}})",
         "b.json: axes[\"Mouse X\"].stick: unknown stick \"right z\" (sticks: none, left x"},
        {R"({"axes": {"Mouse X": {"mouse": "z"}}})", "b.json: axes[\"Mouse X\"].mouse: unknown movement \"z\""},
        {R"({"axes": {"Mouse X": {"invert": 1}}})", "b.json: axes[\"Mouse X\"].invert: expected true or false"},
        {R"({"buttons": {"Fire": {}}})", "b.json: buttons[\"Fire\"]: unknown button (buttons: Jump, Flashlight)"},
        {R"({"buttons": {"Jump": {"pad": ["triangle"]}}})",
         "b.json: buttons[\"Jump\"].pad[0]: unknown controller button \"triangle\" (buttons: south, east"},
        {R"({"buttons": {"Jump": {"key": ["space"]}}})",
         "b.json: buttons[\"Jump\"].key: unknown setting (settings: keys, pad)"},
    };
    for (const Case& c : cases) {
        try {
            InputBindings::parse(c.text, "b.json");
            // Reached only when parse throws nothing. ADD_FAILURE records the text and lets the
            // loop go on to the remaining cases.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const BindingsError& e) {
            // Only the start is compared, so the table can cut a long list of valid names short,
            // as in "(keys: a, b, c".
            EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what() << "\n  expected: " << c.message;
        }
    }
}

TEST(Bindings, UnreadableFileSaysSo) {
    TempDir dir;
    try {
        InputBindings::load(dir / "none.json");
        ADD_FAILURE();
    } catch (const BindingsError& e) {
        // Here the whole message is compared, including the path exactly as it was passed to load.
        EXPECT_EQ(std::string(e.what()), (dir / "none.json").string() + ": no such file");
    }
}

TEST(AxisShaping, RampMovesAtSensitivityReturnsAtGravityAndSnaps) {
    // In a step of 0.1 s this binding moves 0.1 towards a target and 0.2 back to zero. Its snap
    // stays at the default, which the "snaps when reversed" case needs to be on.
    AxisBinding slow;
    slow.sensitivity = 1;
    slow.gravity = 2;
    AxisBinding no_snap = slow;
    no_snap.snap = false;
    // Zero means no ramp at all, not a standstill: the value reaches its target in one step.
    AxisBinding instant;
    instant.sensitivity = 0;
    instant.gravity = 0;
    struct Case {
        const char* what;
        float value, target, dt;
        const AxisBinding* b;
        float expected;
    };
    // Reversing from 0.8 towards -1 with snap first drops to 0 and then moves 0.1, giving -0.1;
    // without snap it is 0.8 - 0.1 = 0.7. Steps that would overshoot end on the target: 0.95 + 0.1
    // gives 1, and 0.1 - 0.2 gives 0.
    const Case cases[] = {
        {"rises at sensitivity", 0, 1, 0.1f, &slow, 0.1f},
        {"falls at sensitivity", 0, -1, 0.1f, &slow, -0.1f},
        {"stops at the target", 0.95f, 1, 0.1f, &slow, 1},
        {"returns at gravity", 0.5f, 0, 0.1f, &slow, 0.3f},
        {"returns from below", -0.5f, 0, 0.1f, &slow, -0.3f},
        {"stops at zero", 0.1f, 0, 0.1f, &slow, 0},
        {"snaps when reversed", 0.8f, -1, 0.1f, &slow, -0.1f},
        {"without snap turns at sensitivity", 0.8f, -1, 0.1f, &no_snap, 0.7f},
        {"sensitivity 0 jumps", 0, 1, 0.1f, &instant, 1},
        {"gravity 0 drops", 0.7f, 0, 0.1f, &instant, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(ramp_axis(c.value, c.target, c.dt, *c.b), c.expected, 1e-6) << c.what;
}

TEST(AxisShaping, DeadZoneIsRadialAndRescaled) {
    // The length decides, not the single components: sqrt(0.15² + 0.1²) is about 0.18, below 0.2.
    EXPECT_EQ(stick_dead_zone({0.15f, 0.1f}, 0.2f), Vec2(0));
    // What lies beyond the dead zone is stretched back to the full range: (0.6 - 0.2) / (1 - 0.2)
    // = 0.5.
    Vec2 half = stick_dead_zone({0.6f, 0}, 0.2f);
    EXPECT_NEAR(half.x, 0.5f, 1e-6);
    Vec2 diagonal = stick_dead_zone({0.8f, 0.6f}, 0.2f);
    EXPECT_NEAR(diagonal.x, 0.8f, 1e-6) << "full deflection keeps its direction";
    EXPECT_NEAR(diagonal.y, 0.6f, 1e-6);
    // A corner has length 1.41, which has to be cut to 1 or diagonals would be faster than
    // straight movement.
    Vec2 corner = stick_dead_zone({1, 1}, 0.2f);
    EXPECT_NEAR(corner.x * corner.x + corner.y * corner.y, 1.0f, 1e-5) << "never longer than 1";
    // With no dead zone, a centred stick still has length 0, and dividing by that would give NaN
    // instead of zero.
    EXPECT_EQ(stick_dead_zone({0, 0}, 0), Vec2(0));
}

// Gives each test its own data root. SetUp has already built a world without it, so a test must
// call make_world(dir_.path()) for the file to count.
class BindingFile : public DeviceTest {
protected:
    void write(const std::string& text) {
        // An ofstream creates a file but not its folders, so this path has to stay the parent
        // folder of kBindingsFile.
        std::filesystem::create_directories(dir_ / "assets/input");
        // The unnamed stream closes at the end of the statement, so the text is on disk before
        // make_world reads it.
        std::ofstream(dir_ / kBindingsFile) << text;
    }
    std::string file() const { return (dir_ / kBindingsFile).string(); }
    TempDir dir_;
};

TEST_F(BindingFile, ThePlayersFileIsReadAtStart) {
    write(R"({"buttons": {"Jump": {"keys": ["e"]}}, "axes": {"Horizontal": {"sensitivity": 0}}})");
    make_world(dir_.path());
    // Space is a built-in Jump key; the file's list replaced it, so it must do nothing now.
    key(SDLK_SPACE, true);
    step();
    EXPECT_FALSE(in().button(Button::Jump));
    key(SDLK_e, true);
    key(SDLK_d, true);
    step();
    EXPECT_TRUE(in().button_down(Button::Jump));
    // Sensitivity 0 from the file gives full deflection in the first frame, where the built-in
    // ramp would give 0.06.
    EXPECT_EQ(in().axis(Axis::Horizontal), 1.0f);
    for (const auto& line : world().log().lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
}

TEST_F(BindingFile, ABadFileIsReportedAndTheBuiltInBindingsServe) {
    write(R"({"axes": {"Horizontal": {"positive": ["rigth"]}}})");
    make_world(dir_.path());
    EXPECT_TRUE(tw().logged("input: " + file() + ": axes[\"Horizontal\"].positive[0]: unknown key \"rigth\" (keys: " +
                            key_names() + "); using the built-in bindings"));
    EXPECT_TRUE(devices().bindings() == InputBindings::defaults());
    // The built-in D key and ramp are in force: 3 per second over a 0.02 s step is 0.06.
    key(SDLK_d, true);
    step();
    EXPECT_FLOAT_EQ(in().axis(Axis::Horizontal), 0.06f);
}

TEST_F(BindingFile, AMissingFileIsAWarning) {
    // No write() comes first, so the data root holds no bindings file.
    make_world(dir_.path());
    EXPECT_TRUE(tw().logged("input: " + file() + " not found; using the built-in bindings"));
    EXPECT_TRUE(devices().bindings() == InputBindings::defaults());
}

}  // namespace
}  // namespace dh::test
