/*
 * Drives a player capsule and a mouse look through small JSON scenes and compares where they end
 * up with values worked out by hand. In the character tests the wish to walk or jump goes into
 * WalkInput, which hands it to the CharacterMotor every frame; the results are then read back from
 * the CharacterBody's velocity and grounded state and from the object's placement. A test loads
 * its scene first, because the components exist only after that, and many let the body settle for
 * half a second before giving input. Input stays in force until the test changes it. The mouse
 * look tests set the axes of the world's input directly and read yaw, pitch and the resulting
 * directions.
 */
#include <cmath>

#include "platform/physics/mouse_look.h"
#include "tests/platform/physics/physics_support.h"

namespace dh::test {
namespace {

class PlayerBody : public PhysicsTest {
protected:
    // Looks the player up by name on every call, so it can be used again after a loop has loaded
    // the scene of its next case.
    CharacterBody& body() { return tw.get<CharacterBody>("Player"); }
    WalkInput& input() { return tw.get<WalkInput>("Player"); }
    // The player's origin is at the bottom of its capsule, so a y of 0 means standing on the
    // floor.
    Vec3 feet() { return tw.object("Player").placement().position(); }
};

TEST_F(PlayerBody, FallsIsNotGroundedThenLandsOnTheFloor) {
    load_objects(floor_json() + "," + player_json({0, 3, 0}));
    tw.step();
    // One step is enough to gain downward speed from a height of 3 but not to reach the floor.
    EXPECT_FALSE(body().grounded());
    EXPECT_LT(body().velocity().y, 0);
    EXPECT_LT(feet().y, 3);
    tw.run_for(2);
    EXPECT_TRUE(body().grounded());
    EXPECT_NEAR(feet().y, 0, 0.01);
    EXPECT_NEAR(glm::length(body().velocity()), 0, 0.05);
}

struct SpeedCase {
    const char* name;
    Vec3 move;
    // Only x and z are compared; whether the body stays on the floor is checked through
    // grounded().
    Vec3 expected_velocity;
};

TEST_F(PlayerBody, WalksAtTheSpeedAllowedInEachDirection) {
    // Motor defaults: forward 6, sideways 5, backward 4; the body faces +z.
    const SpeedCase cases[] = {
        {"forward", {0, 0, 1}, {0, 0, 6}},
        {"backward", {0, 0, -1}, {0, 0, -4}},
        {"right", {1, 0, 0}, {5, 0, 0}},
        {"half forward", {0, 0, 0.5f}, {0, 0, 3}},
        {"longer than one counts as one", {0, 0, 3}, {0, 0, 6}},
    };
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts 0.05 above the floor, so the capsule doesn't begin in contact; the half second
        // that follows lets it land before it walks.
        load_objects(floor_json() + "," + player_json({0, 0.05f, 0}));
        tw.run_for(0.5);
        input().move = c.move;
        // Long enough for the speed to level off, so the check reads the limit and not a value on
        // the way to it.
        tw.run_for(1);
        const Vec3 v = body().velocity();
        EXPECT_NEAR(v.x, c.expected_velocity.x, 0.1);
        EXPECT_NEAR(v.z, c.expected_velocity.z, 0.1);
        EXPECT_TRUE(body().grounded());
    }
}

TEST_F(PlayerBody, SpeedLimitsFollowTheBodysFacing) {
    // Turned to face +x, "forward" in world x is the forward limit, world +z is to its left.
    load_objects(floor_json() + "," + player_json({0, 0.05f, 0}));
    // The move vector is in world axes while the limits belong to the body's own axes. After this
    // turn a move along world x gets the forward limit of 6, and one along world z the sideways
    // limit of 5.
    tw.object("Player").placement().set_local_rotation(angle_axis(90, kUp));
    tw.run_for(0.5);
    input().move = {1, 0, 0};
    tw.run_for(1);
    EXPECT_NEAR(body().velocity().x, 6, 0.1);
    input().move = {0, 0, 1};
    tw.run_for(1);
    EXPECT_NEAR(body().velocity().z, 5, 0.1);
}

TEST_F(PlayerBody, ReportsExactlyTheCommandedSpeedWhileNothingIsInTheWay) {
    // Behaviours compare the speed with thresholds (footsteps above 0.2): an unblocked walk reads
    // the commanded velocity itself, not a measurement that wavers by rounding.
    struct Case {
        const char* name;
        Vec3 start;
        Vec3 move;
        // Extra motor fields as JSON text, which player_json puts between braces and parses.
        const char* motor;
    } cases[] = {
        {"forward at the origin", {0, 0.05f, 0}, {0, 0, 1}, R"("max_forward_speed": 0.2)"},
        {"sideways far out", {230, 0.05f, -170}, {-1, 0, 0}, R"("max_sideways_speed": 0.2)"},
        {"backward, slowly accelerating", {-40, 0.05f, 35}, {0, 0, -1}, R"("max_backward_speed": 0.2, "max_ground_acceleration": 0.5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The half width of 300 is needed for the start at x = 230, z = -170, which lies beyond
        // the default floor's edge at 50.
        load_objects(floor_json(300) + "," + player_json(c.start, "", "", c.motor));
        tw.run_for(0.5);
        input().move = c.move;
        auto& motor = tw.get<CharacterMotor>("Player");
        // Set once the motor's speed is exactly 0.2. The slow case needs about 0.2 / 0.5 = 0.4 s
        // for that, so the frames before it are compared with the motor alone.
        bool reached = false;
        for (int frame = 0; frame < 150; ++frame) {
            tw.step();
            const Vec3 v = body().velocity();
            // Exact equality is intended, as a tolerance would hide the wavering this test rules
            // out.
            EXPECT_EQ(Vec2(v.x, v.z), Vec2(motor.move_velocity().x, motor.move_velocity().z)) << "frame " << frame;
            EXPECT_EQ(v.y, 0.0f) << "frame " << frame;
            if (glm::length(motor.move_velocity()) == 0.2f) reached = true;
            if (reached) {
                EXPECT_EQ(glm::length(v), 0.2f) << "frame " << frame;
            }
        }
        // Without this the test could pass with the exact speed check above never having run.
        EXPECT_TRUE(reached);
        EXPECT_TRUE(body().grounded());
    }
}

TEST_F(PlayerBody, ReportsTheBlockedSpeedAgainstAWall) {
    struct Case {
        const char* name;
        Vec3 move;
        float max_speed;  // what the body may still make along the wall
    } cases[] = {
        {"head on", {0, 0, 1}, 0.01f},
        {"at an angle", {0.6f, 0, 0.8f}, 0.15f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The capsule's centre can go no further than 5 - 0.4 = 4.6, so a start at 4.5 leaves 0.1
        // to walk. At 0.2 per second that takes well under the two seconds given.
        load_objects(floor_json() + "," + player_json({0, 0.05f, 4.5f}, "", "", R"("max_forward_speed": 0.2, "max_sideways_speed": 0.2)") +
                     R"(, {"name": "Wall", "position": [0, 1, 5.5], "components": [{"type": "BoxCollider", "size": [40, 2, 1]}]})");
        tw.run_for(0.5);
        input().move = c.move;
        tw.run_for(2);  // the capsule's face has reached the wall at z = 5
        EXPECT_NEAR(feet().z, 4.6, 0.02);
        for (int frame = 0; frame < 20; ++frame) {
            tw.step();
            const float speed = glm::length(body().velocity());
            // At an angle the part along the wall is 0.6 × 0.2 = 0.12, below the bound of 0.15,
            // whereas the commanded speed of 0.2 would exceed it.
            EXPECT_LT(speed, c.max_speed) << "frame " << frame;
            EXPECT_LT(std::abs(body().velocity().z), 0.01f) << "frame " << frame;
        }
    }
}

TEST_F(PlayerBody, AcceleratesAtTheGroundAcceleration) {
    load_objects(floor_json() + "," + player_json({0, 0.05f, 0}, "", "", R"("max_ground_acceleration": 10)"));
    tw.run_for(0.5);
    input().move = {0, 0, 1};
    // The expected 3 is half the forward limit of 6, so this reading is taken while the body is
    // still speeding up.
    tw.run_for(0.3);  // 10 per second for 0.3 s
    EXPECT_NEAR(body().velocity().z, 3, 0.25);
    tw.run_for(1);
    EXPECT_NEAR(body().velocity().z, 6, 0.1);
}

TEST_F(PlayerBody, StopsAtAWall) {
    load_objects(floor_json() + "," + player_json({0, 0.05f, 0}) +
                 R"(, {"name": "Wall", "position": [0, 1, 5.5], "components": [{"type": "BoxCollider", "size": [10, 2, 1]}]})");
    input().move = {0, 0, 1};
    // Unhindered, three seconds at 6 per second would carry the body far beyond the wall, so a
    // body that passed through would show in its z.
    tw.run_for(3);
    // The wall's face is at z = 5 and the capsule's radius 0.4.
    EXPECT_NEAR(feet().z, 4.6, 0.02);
    EXPECT_NEAR(body().velocity().z, 0, 0.2);
    EXPECT_TRUE(body().grounded());
}

TEST_F(PlayerBody, SlidesAlongAWallHitAtAnAngle) {
    load_objects(floor_json() + "," + player_json({0, 0.05f, 0}) +
                 R"(, {"name": "Wall", "position": [0, 1, 3.5], "components": [{"type": "BoxCollider", "size": [40, 2, 1]}]})");
    input().move = glm::normalize(Vec3(1, 0, 1));
    tw.run_for(3);
    // The wall's face is at z = 3 and the radius is 0.4, so the centre should stop near 2.6; the
    // bound of 2.65 leaves a little slack.
    EXPECT_LT(feet().z, 3.0 - 0.35);
    EXPECT_GT(feet().x, 4);  // still moving along the wall
}

TEST_F(PlayerBody, ClimbsAStepBelowItsStepOffsetButNotAHigherOne) {
    struct Case {
        // The two heights lie on either side of the step_offset of 0.35 that player_json gives the
        // body.
        float height;
        bool climbs;
    } cases[] = {{0.25f, true}, {0.6f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const nlohmann::json step = object("Step", {component("BoxCollider", {{"size", vec3({10, c.height, 6})}})},
                                           {{"position", vec3({0, c.height / 2, 6})}});
        load_object_list({floor_object(), nlohmann::json::parse(player_json({0, 0.05f, 0})), step});
        input().move = {0, 0, 1};
        // At 6 per second the body covers at most 7.2 units, so a climbing body is past the near
        // edge but hasn't walked off the far one.
        tw.run_for(1.2);  // the step spans z = 3 to 9
        if (c.climbs) {
            EXPECT_GT(feet().z, 4);
            EXPECT_NEAR(feet().y, c.height, 0.01);
        } else {
            // Stopped by the step's face at z = 3.
            EXPECT_NEAR(feet().z, 2.6, 0.02);
            EXPECT_NEAR(feet().y, 0, 0.01);
        }
    }
}

TEST_F(PlayerBody, WalksUpAGentleSlopeButNotOneSteeperThanTheLimit) {
    struct Case {
        float degrees;
        bool climbs;
    } cases[] = {{20, true}, {60, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        // A ramp rising towards +z, its low edge at z = 2 on the floor.
        const float rad = glm::radians(c.degrees);
        const float len = 20;
        // Goes from the low edge half the length up the slope, then half the thickness down at
        // right angles to it, so that the top face and not the box's middle meets the floor at z =
        // 2. At 20 degrees the centre is at about y = 2.95, z = 11.57.
        const Vec3 centre(0, std::sin(rad) * len / 2 - std::cos(rad) * 0.5f, 2 + std::cos(rad) * len / 2 + std::sin(rad) * 0.5f);
        const nlohmann::json ramp = object("Ramp", {component("BoxCollider", {{"size", vec3({10, 1, 20})}})},
                                           {{"position", vec3(centre)}, {"rotation", vec3({-c.degrees, 0, 0})}});
        load_object_list({floor_object(), nlohmann::json::parse(player_json({0, 0.05f, 0})), ramp});
        input().move = {0, 0, 1};
        // At most 18 units of walking, which ends before the top of the 20 degree ramp at about z
        // = 20.8.
        tw.run_for(3);
        // The controller stands on its flat bottom's rim: radius × tan(slope) above the ground under its centre.
        const float ground_at_z = (feet().z - 2) * std::tan(rad) + 0.4f * std::tan(rad);
        if (c.climbs) {
            EXPECT_GT(feet().z, 8);
            EXPECT_NEAR(feet().y, ground_at_z, 0.03);
            EXPECT_TRUE(body().grounded());
        } else {
            EXPECT_LT(feet().y, 1.0);
        }
    }
}

TEST_F(PlayerBody, JumpsOnceForEachPressAndLandsAgain) {
    load_objects(floor_json() + "," + player_json({0, 0.05f, 0}));
    tw.run_for(0.5);
    ASSERT_TRUE(body().grounded());
    input().jump = true;
    float top = 0;
    // The body is grounded both before the jump and after landing, so leaving the ground has to be
    // noted during the loop.
    bool left_ground = false;
    for (int i = 0; i < 50; ++i) {
        tw.step();
        top = std::max(top, feet().y);
        left_ground = left_ground || !body().grounded();
    }
    EXPECT_TRUE(left_ground);
    EXPECT_NEAR(top, 1.0, 0.1);  // the motor's jump height
    EXPECT_TRUE(body().grounded());
    // Still held: no second jump.
    top = 0;
    for (int i = 0; i < 30; ++i) {
        tw.step();
        top = std::max(top, feet().y);
    }
    EXPECT_LT(top, 0.05);
    input().jump = false;
    // WalkInput passes the button on once a frame, so the release needs a step of its own;
    // otherwise the motor would see the button held throughout and no new press.
    tw.step();
    input().jump = true;
    tw.run_for(0.2);
    EXPECT_GT(feet().y, 0.5);
}

TEST_F(PlayerBody, CollisionsOffLetBodiesPassAndPushNothingButKeepsTheFloor) {
    const std::string box = R"(, {"name": "Box", "position": [0, 0.5, 2], "components": [
        {"type": "BoxCollider"}, {"type": "RigidBody", "mass": 1}]})";
    for (bool collisions : {true, false}) {
        SCOPED_TRACE(collisions);
        load_objects(floor_json() + "," + player_json({0, 0.05f, 0}) + box +
                     R"(, {"name": "Dropped", "position": [0, 4, 0], "components": [
                        {"type": "SphereCollider", "radius": 0.3}, {"type": "RigidBody"}]})");
        // The setting goes to the body just loaded, before the first step, so the dropped ball
        // meets it from the start.
        body().set_detect_collisions(collisions);
        tw.run_for(1);
        // Read before the player walks, while the ball is still above the spot where it was
        // dropped.
        const float dropped_y = tw.object("Dropped").placement().position().y;
        if (collisions) EXPECT_GT(dropped_y, 1.9);  // lies on the player's head
        else EXPECT_NEAR(dropped_y, 0.3, 0.05);    // fell through to the floor
        input().move = {0, 0, 1};
        tw.run_for(1.5);
        const float box_z = tw.object("Box").placement().position().z;
        if (collisions) {
            EXPECT_GT(box_z, 3);                 // pushed ahead
            // The box's near face is half a unit before its centre, and the player has to stay
            // behind it.
            EXPECT_LT(feet().z, box_z - 0.5);    // and never walked through
        } else {
            EXPECT_NEAR(box_z, 2, 0.01);
            EXPECT_GT(feet().z, 4);
        }
        EXPECT_NEAR(feet().y, 0, 0.01);
        EXPECT_TRUE(body().grounded());
    }
}

TEST_F(PlayerBody, SettingThePlacementMovesTheBodyThere) {
    load_objects(floor_json() + "," + player_json({0, 0.05f, 0}));
    tw.run_for(0.5);
    tw.object("Player").placement().set_position({10, 2, -3});
    // A single step has to take over the new position and go on falling from there, hence y just
    // below 2 with x and z unchanged.
    tw.step();
    EXPECT_NEAR(feet().x, 10, 1e-3);
    EXPECT_NEAR(feet().z, -3, 1e-3);
    EXPECT_LT(feet().y, 2);
    tw.run_for(1.5);
    EXPECT_NEAR(feet().y, 0, 0.01);
    EXPECT_NEAR(feet().x, 10, 1e-3);
}

TEST_F(PlayerBody, NothingMovesAtTimeScaleZero) {
    load_objects(floor_json() + "," + player_json({0, 3, 0}));
    tw->time().set_scale(0);
    input().move = {0, 0, 1};
    tw.run_for(1);
    // Compared exactly: at scale zero neither gravity nor the walk input may shift the body at
    // all.
    EXPECT_EQ(feet(), Vec3(0, 3, 0));
    tw->time().set_scale(1);
    tw.step();
    EXPECT_LT(feet().y, 3);
}

class MouseLookTest : public PhysicsTest {};

TEST_F(MouseLookTest, YawTurnsTheBodyAndPitchTiltsTheHeadWithinItsLimits) {
    load_objects(R"({"name": "Player", "components": [
        {"type": "MouseLook", "sensitivity_x": 10, "sensitivity_y": 10, "min_pitch": -30, "max_pitch": 45, "head": "Player/Head"}],
        "children": [{"name": "Head", "position": [0, 1.75, 0]}]})");
    tw->input().set_axis(Axis::MouseX, 3);
    tw->input().set_axis(Axis::MouseY, 2);
    tw.step(2);  // the first frame starts the look, the next turns it
    auto& look = tw.get<MouseLook>("Player");
    const Placement& body = tw.object("Player").placement();
    const Placement& head = tw.object("Player/Head").placement();
    EXPECT_NEAR(look.yaw(), 60, 1e-3);
    EXPECT_NEAR(look.pitch(), 40, 1e-3);
    // The body's forward is the line of view on the ground: a yaw of 60 degrees.
    EXPECT_NEAR(body.forward().x, std::sin(glm::radians(60.0f)), 1e-4);
    EXPECT_NEAR(body.forward().z, std::cos(glm::radians(60.0f)), 1e-4);
    // The body only turns about the vertical and the head alone takes the pitch, so the body's
    // forward stays level while the view tilts.
    EXPECT_NEAR(body.forward().y, 0, 1e-5);
    // Looking up: the head's forward rises.
    EXPECT_NEAR(head.forward().y, std::sin(glm::radians(40.0f)), 1e-4);
    // MouseY still holds 2, so this step would carry the pitch past 45 and has to end at the
    // limit.
    tw.step();
    EXPECT_NEAR(look.pitch(), 45, 1e-3);
    // Large enough to overshoot the lower limit in one step.
    tw->input().set_axis(Axis::MouseY, -20);
    tw.step();
    EXPECT_NEAR(look.pitch(), -30, 1e-3);
}

TEST_F(MouseLookTest, StartsFromThePoseTheSceneGives) {
    load_objects(R"({"name": "Player", "rotation": [0, 90, 0], "components": [{"type": "MouseLook", "head": "Player/Head"}],
        "children": [{"name": "Head", "rotation": [-20, 0, 0]}]})");
    // No axis is set, so the angles read afterwards come from the scene's rotations.
    tw.step(2);
    auto& look = tw.get<MouseLook>("Player");
    EXPECT_NEAR(look.yaw(), 90, 1e-3);
    // Pitch counts upwards while a rotation about x counts downwards, so the head's -20 reads as
    // 20.
    EXPECT_NEAR(look.pitch(), 20, 1e-3);
}

}  // namespace
}  // namespace dh::test
