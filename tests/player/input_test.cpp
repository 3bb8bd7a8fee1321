/*
 * Feeds made-up input to both FPSInputController kinds and checks what they hand to the motor on
 * the same object: a direction in `input_move` and the held flag in `input_jump`. A test loads a
 * small player scene, sets the input or calls the controller, steps whole frames and then reads
 * the motor. The extended kind also keeps its shaped direction, before rotation, in
 * `directionVector`. Without a `movement` field the axes steer it; with 1 the forward flag set by
 * downer() and cleared by upder() does; with 2 the stored direction is shaped again each frame.
 */
#include <cmath>

#include "player/extended/FPSInputController.h"
#include "tests/player/player_fixture.h"

namespace dh::test {
namespace {

using ExtendedController = player::extended::FPSInputController;

/// A player that is only a motor and one of the two controllers, under a parent turned by `yaw`.
std::string player_scene(const std::string& controller, float yaw = 0, const std::string& fields = "") {
    // The yaw sits on the parent and the player has no rotation of its own, so only a controller
    // that uses the world rotation turns its direction. `fields` goes in right after the type's
    // closing quote and must therefore start with a comma, as in `, "movement": 1`.
    return scene::with({R"({"name": "Rig", "rotation": [0, )" + std::to_string(yaw) +
                        R"(, 0], "children": [{"name": "Player", "components": [
                            {"type": "CharacterMotor"}, {"type": ")" +
                        controller + "\"" + fields + "}]}]}"});
}

class MovementInput : public PlayerTest {
protected:
    PlayerWorld w;
    CharacterMotor& motor() { return w.get<CharacterMotor>("Rig/Player"); }
    void hold_axes(float h, float v) {
        // Captured by value because the callback runs in later frames, after this call has
        // returned.
        w.on_input([h, v](Input& in, std::uint64_t) {
            in.set_axis(Axis::Horizontal, h);
            in.set_axis(Axis::Vertical, v);
        });
    }
};

struct AxesCase {
    float h, v;
    // The tests that use it load the player with a yaw of 0, so the motor must receive the same
    // vector.
    Vec3 expected;  // the shaped local direction
};

// Up to length 1 the direction is multiplied by its own length: (0.3, -0.4) has length 0.5 and
// becomes (0.15, -0.2). Anything longer is cut to 1, so -2 on one axis gives -1.
TEST_F(MovementInput, AxesAreShapedToTheSquareOfTheirLengthAndCutToOne) {
    const float d = 1.0f / std::sqrt(2.0f);
    const AxesCase cases[] = {
        {0.5f, 0, {0.25f, 0, 0}},        // half deflection walks at a quarter
        {1, 1, {d, 0, d}},               // diagonal keys: length 1, not 1.41
        {0.6f, 0.8f, {0.6f, 0, 0.8f}},   // length exactly 1 stays
        {0.3f, -0.4f, {0.15f, 0, -0.2f}},  // length 0.5 becomes 0.25
        {0, -1, {0, 0, -1}},
        {-2, 0, {-1, 0, 0}},
        {0, 0, {0, 0, 0}},
        {1e-6f, 0, {1e-6f, 0, 0}},       // below the zero test: passed on unshaped
    };
    for (const char* kind : {"extended/FPSInputController", "plain/FPSInputController"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind) + " axes " + std::to_string(c.h) + ", " + std::to_string(c.v));
            w.load(player_scene(kind));
            hold_axes(c.h, c.v);
            w.step();
            Vec3 got = motor().input_move;
            EXPECT_NEAR(got.x, c.expected.x, 1e-6f);
            EXPECT_NEAR(got.y, c.expected.y, 1e-6f);
            EXPECT_NEAR(got.z, c.expected.z, 1e-6f);
            EXPECT_NEAR(glm::length(got), glm::length(c.expected), 1e-6f);
            if (std::string(kind) == "extended/FPSInputController") {
                Vec3 stored = w.get<ExtendedController>("Rig/Player").directionVector;
                EXPECT_NEAR(glm::length(stored - c.expected), 0, 1e-6f);
            }
        }
    }
}

TEST_F(MovementInput, MotorDirectionIsTurnedByThePlayersWorldRotation) {
    for (const char* kind : {"extended/FPSInputController", "plain/FPSInputController"}) {
        SCOPED_TRACE(kind);
        w.load(player_scene(kind, 90));
        hold_axes(0, 1);
        w.step();
        // Forward under a yaw of 90 degrees is +x.
        EXPECT_NEAR(motor().input_move.x, 1, 1e-6f);
        EXPECT_NEAR(motor().input_move.z, 0, 1e-6f);
        hold_axes(1, 0);
        w.step();
        // Right turns to -z.
        EXPECT_NEAR(motor().input_move.x, 0, 1e-6f);
        EXPECT_NEAR(motor().input_move.z, -1, 1e-6f);
        // The stored local direction stays local.
        if (std::string(kind) == "extended/FPSInputController") {
            EXPECT_EQ(w.get<ExtendedController>("Rig/Player").directionVector, Vec3(1, 0, 0));
        }
    }
}

TEST_F(MovementInput, JumpFollowsTheHeldButtonEveryFrame) {
    for (const char* kind : {"extended/FPSInputController", "plain/FPSInputController"}) {
        SCOPED_TRACE(kind);
        w.load(player_scene(kind));
        // Read after the load, so the button window is relative to this scene. The six steps are
        // frames start + 1 to start + 6, and the button is down in the second, third and fourth of
        // them.
        const std::uint64_t start = w.frame();
        // Held from the second to the fourth frame of the scene.
        w.on_input([start](Input& in, std::uint64_t f) { in.set_button(Button::Jump, f >= start + 2 && f <= start + 4); });
        std::vector<bool> seen;
        for (int i = 0; i < 6; ++i) {
            w.step();
            seen.push_back(motor().input_jump);
        }
        EXPECT_EQ(seen, (std::vector<bool>{false, true, true, true, false, false}));
    }
}

TEST_F(MovementInput, ForwardControlWalksStraightAheadWhileHeldAndIgnoresTheAxes) {
    w.load(player_scene("extended/FPSInputController", 90, R"(, "movement": 1)"));
    // Axes that would move the player sideways and back if they were read, so a motor direction of
    // zero shows that they are not.
    hold_axes(1, -1);
    auto& c = w.get<ExtendedController>("Rig/Player");
    w.step();
    EXPECT_EQ(motor().input_move, Vec3(0));

    c.downer();
    // Several frames after a single press: the flag holds until it is released and does not wear
    // off.
    w.step(3);
    EXPECT_EQ(c.follow, 1);
    EXPECT_EQ(c.directionVector, Vec3(0, 0, 1));
    EXPECT_NEAR(motor().input_move.x, 1, 1e-6f);
    EXPECT_NEAR(motor().input_move.z, 0, 1e-6f);

    c.upder();
    // The release takes effect in the next frame, which writes a zero direction instead of leaving
    // the last one on the motor.
    w.step();
    EXPECT_EQ(c.follow, 0);
    EXPECT_EQ(c.directionVector, Vec3(0));
    EXPECT_EQ(motor().input_move, Vec3(0));
}

TEST_F(MovementInput, PressingTheControlTwiceKeepsFollowAtOneAndLogsEachPress) {
    w.load(player_scene("extended/FPSInputController", 0, R"(, "movement": 1)"));
    auto& c = w.get<ExtendedController>("Rig/Player");
    c.downer();
    c.downer();
    w.step();
    // Presses set the flag and do not add up; only the log shows that there were two.
    EXPECT_EQ(c.follow, 1);
    int avanza = 0;
    for (const auto& t : w.tw().log_texts()) avanza += t == "avanza";
    EXPECT_EQ(avanza, 2);
    EXPECT_NEAR(motor().input_move.z, 1, 1e-6f);
}

struct KeptCase {
    Vec3 start;
    // Squaring repeats on the stored result: 0.5 gives 0.25, then 0.0625, then 0.00390625. Lengths
    // 0 and 1 are their own squares and stay put.
    std::vector<float> lengths;  // after each frame
};

TEST_F(MovementInput, AnyOtherMovementValueReshapesTheStoredDirectionEveryFrame) {
    const KeptCase cases[] = {
        {{2, 0, 0}, {1, 1, 1}},                       // cut to 1, then stays
        {{0, 0, 1}, {1, 1, 1}},                       // exactly 1 stays
        {{0.5f, 0, 0}, {0.25f, 0.0625f, 0.00390625f}},  // squared each frame: fades away
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        // At most one of x and z is non-zero in each start, so the sum tells the cases apart.
        SCOPED_TRACE(c.start.x + c.start.z);
        w.load(player_scene("extended/FPSInputController", 0, R"(, "movement": 2)"));
        auto& ctl = w.get<ExtendedController>("Rig/Player");
        ctl.directionVector = c.start;
        hold_axes(1, 1);  // ignored
        for (float expected : c.lengths) {
            w.step();
            EXPECT_FLOAT_EQ(glm::length(ctl.directionVector), expected);
            EXPECT_FLOAT_EQ(glm::length(motor().input_move), expected);
        }
        // Zero has no direction to compare, and normalizing it would divide by zero.
        if (c.start != Vec3(0)) {
            Vec3 dir = glm::normalize(ctl.directionVector);
            EXPECT_NEAR(glm::length(dir - glm::normalize(c.start)), 0, 1e-6f);  // the way it points is kept
        }
    }
}

/// A controller whose forward flag comes from elsewhere: status() is what the hook reads.
struct AlwaysForward : ExtendedController {
    int status() override { return 5; }
};

TEST_F(MovementInput, TheEveryFrameHookReadsTheForwardFlagThroughStatus) {
    // The type must be registered before the load, which creates the component from this name.
    ComponentRegistry::instance().add<AlwaysForward>("test/AlwaysForward");
    w.load(player_scene("test/AlwaysForward", 0, R"(, "movement": 1)"));
    w.step();
    // The field stays 0, so the forward movement can only come from the overridden status().
    EXPECT_EQ(w.get<AlwaysForward>("Rig/Player").follow, 0);
    // A flag above 1 still walks at full input.
    EXPECT_EQ(motor().input_move, Vec3(0, 0, 1));
}

TEST_F(MovementInput, WithoutAMotorTheDirectionIsStillComputedAndNothingElseHappens) {
    w.load(scene::with({R"({"name": "Player", "components": [{"type": "extended/FPSInputController"}]})"}));
    hold_axes(0.5f, 0);
    w.step(3);
    // Still 0.25 after three frames: the axes are read afresh each time, so the square is not
    // taken of an earlier result.
    EXPECT_EQ(w.get<ExtendedController>("Player").directionVector, Vec3(0.25f, 0, 0));
}

}  // namespace
}  // namespace dh::test
