/*
 * Drives rigid bodies through fixed simulation steps and checks how they move: under gravity,
 * velocity and spin, through kinematic motion and teleports, and with frozen axes. Most tests use
 * the fixture's world and step or run it between setting a value and reading the pose back from
 * the object's placement. Those about timing build worlds of their own, because the frame time is
 * given when a TestWorld is made, and install the physics module in them before loading a scene.
 * Expected values come from a fixed step of 0.02 s and a gravity of 9.81.
 */
#include <cmath>

#include "tests/platform/physics/physics_support.h"

namespace dh::test {
namespace {

class RigidBodies : public PhysicsTest {
protected:
    // Paths name nested objects with a slash, as in "Dumbbell/Left". The reference is to the live
    // component, so a value set through it acts on the world.
    RigidBody& body(const std::string& path) { return tw.get<RigidBody>(path); }
    Vec3 pos(const std::string& path) { return tw.object(path).placement().position(); }
};

TEST_F(RigidBodies, DroppedBoxTumblesWithItsAngularVelocityLimitedAndComesToRest) {
    load_objects(floor_json() + R"(, {"name": "Box", "position": [0, 3, 0], "components": [
        {"type": "BoxCollider", "size": [0.5, 0.5, 1]}, {"type": "RigidBody", "max_angular_velocity": 4}]})");
    RigidBody& box = body("Box");
    // The length of this spin is about 36.4, far above the limit of 4. It is cut down when it is
    // set, so the next line can check it before a step has run.
    box.set_angular_velocity({30, 5, 20});
    EXPECT_NEAR(glm::length(box.angular_velocity()), 4, 1e-4);
    box.set_velocity({2, 0, 0});
    const Quat start = tw.object("Box").placement().rotation();
    float fastest = 0;
    // The speed is sampled after each step, because contact with the floor can add spin and the
    // limit has to hold there too, not just when a spin is set.
    for (int i = 0; i < 300; ++i) {
        tw.step();
        fastest = std::max(fastest, glm::length(box.angular_velocity()));
    }
    EXPECT_LE(fastest, 4 + 1e-4);
    EXPECT_GT(angle_between(start, tw.object("Box").placement().rotation()), 20);
    // At rest on one of its faces: its centre 0.25 or 0.5 above the floor.
    tw.run_for(4);
    const float y = pos("Box").y;
    // The half extents are 0.25, 0.25 and 0.5, so a box lying flat has its centre at one of two
    // heights, depending on the face it lands on. A box balanced on an edge would match neither.
    EXPECT_TRUE(std::abs(y - 0.25f) < 0.02f || std::abs(y - 0.5f) < 0.02f) << y;
    EXPECT_LT(glm::length(box.velocity()), 0.05);
    // The push of 2 along x was given in the air, so the box has to end up away from where it was
    // dropped.
    EXPECT_GT(pos("Box").x, 0.5);
}

TEST_F(RigidBodies, AHighLimitLetsASpinThrough) {
    load_objects(R"({"name": "Box", "components": [{"type": "BoxCollider"}, {"type": "RigidBody", "use_gravity": false}]})");
    // A limit far above the wanted spin of 20 shows that the value is really used and that no
    // lower fixed cap gets in the way.
    body("Box").set_max_angular_velocity(1000);
    body("Box").set_angular_velocity({0, 20, 0});
    tw.step(10);
    EXPECT_NEAR(body("Box").angular_velocity().y, 20, 0.5);
    // Lowering the limit also cuts the spin the body already has, from about 20 to 5, without
    // waiting for a step.
    body("Box").set_max_angular_velocity(5);
    EXPECT_NEAR(glm::length(body("Box").angular_velocity()), 5, 1e-4);
}

TEST_F(RigidBodies, VelocityMovesABodyAndGravityPullsItWhenOn) {
    load_objects(R"({"name": "Drifter", "components": [{"type": "SphereCollider"}, {"type": "RigidBody", "use_gravity": false}]},
                    {"name": "Faller", "position": [10, 0, 0], "components": [{"type": "SphereCollider"}, {"type": "RigidBody"}]})");
    body("Drifter").set_velocity({1, 0, 0});
    tw.run_for(1);
    // One second at a speed of 1 gives x = 1. The tight check on y shows that a body without
    // gravity does not sink at all.
    EXPECT_NEAR(pos("Drifter").x, 1, 1e-3);
    EXPECT_NEAR(pos("Drifter").y, 0, 1e-6);
    // The exact fall is 4.905. Adding up 50 steps that change the velocity first gives about
    // 5.003, so the tolerance of 0.15 leaves room for the integration in steps.
    EXPECT_NEAR(pos("Faller").y, -0.5f * 9.81f, 0.15);
    EXPECT_NEAR(body("Faller").velocity().y, -9.81, 0.05);
    // Switched on while the body drifts, gravity pulls it down by about 0.5 * 9.81 * 0.25 = 1.23
    // in half a second, more than the 1 asked for.
    body("Drifter").set_use_gravity(true);
    tw.run_for(0.5);
    EXPECT_LT(pos("Drifter").y, -1);
}

TEST_F(RigidBodies, FallDependsOnGameTimeNotOnTheFrameRate) {
    const std::string scene = R"({"name": "Faller", "components": [{"type": "SphereCollider"}, {"type": "RigidBody"}]})";
    float y[2];
    const double frame_times[2] = {0.02, 0.05};
    for (int i = 0; i < 2; ++i) {
        // Each frame time gets its own world, and the physics module has to be installed in it as
        // well, since the fixture's module belongs to tw.
        TestWorld w(frame_times[i]);
        install_physics_module(w.world());
        w.load("{\"objects\": [" + scene + "]}");
        w.run_for(1);
        y[i] = w.object("Faller").placement().position().y;
        // A frame of 0.05 s holds two and a half steps of 0.02 s, so the frames take two or three
        // steps. In one second both worlds come to the same 50 steps, which is why the heights
        // agree so closely.
        EXPECT_LE(w->fixed_steps_last_frame(), 3);
    }
    EXPECT_NEAR(y[0], y[1], 1e-5);
}

TEST_F(RigidBodies, ALongFrameRunsAtMostEightFixedStepsAndDropsTheRest) {
    // One hitch of a second must not make the simulation catch up step by step (and spiral):
    // it moves the world exactly as far as eight ordinary frames of one 0.02 s step each.
    const std::string scene = R"({"objects": [{"name": "Faller", "components": [{"type": "SphereCollider"}, {"type": "RigidBody"}]}]})";
    TestWorld hitch(1.0), steady(0.02);
    for (TestWorld* w : {&hitch, &steady}) {
        install_physics_module(w->world());
        w->load(scene);
    }
    EXPECT_FLOAT_EQ(hitch->time().fixed_delta(), 0.02f);
    // A frame of 1 s would need 50 steps of 0.02 s. It runs 8, and the remaining 0.84 s are
    // dropped.
    hitch.step();
    steady.step(8);
    EXPECT_EQ(hitch->fixed_steps_last_frame(), 8);
    EXPECT_EQ(steady->fixed_steps_last_frame(), 1);
    // The comparison is exact, without a tolerance, because both worlds must have carried out the
    // same 8 steps with the same step length.
    EXPECT_EQ(hitch.object("Faller").placement().position(), steady.object("Faller").placement().position());
    // Equal positions would also result if neither ball had moved. After 0.16 s the fall is at
    // least 0.125, so this line rules that out.
    EXPECT_LT(hitch.object("Faller").placement().position().y, -0.1f);
}

TEST_F(RigidBodies, KinematicBodyIgnoresGravityAndPushesWhatItMovesInto) {
    load_objects(floor_json() + R"(, {"name": "Pusher", "position": [0, 0.5, 0], "components": [
            {"type": "BoxCollider"}, {"type": "RigidBody", "is_kinematic": true}]},
        {"name": "Crate", "position": [2, 0.5, 0], "components": [{"type": "BoxCollider"}, {"type": "RigidBody"}]})");
    for (int i = 1; i <= 100; ++i) {
        // The body is moved by its placement alone, 0.04 per step, and no velocity is set. It
        // reaches x = 4 in the last round.
        tw.object("Pusher").placement().set_position({0.04f * static_cast<float>(i), 0.5f, 0});
        tw.step();
    }
    EXPECT_NEAR(pos("Pusher").y, 0.5, 1e-6);
    // A unit box at x = 4 touches a second one whose centre is at 5, so a crate that was pushed
    // all the way lies at 5 or beyond. It started at 2.
    EXPECT_GT(pos("Crate").x, 4.9);
    // The velocity is worked out from the placement's motion, which is what lets the moving box
    // push others.
    EXPECT_NEAR(body("Pusher").velocity().x, 2, 0.05);  // 0.04 per 0.02 s step
}

TEST_F(RigidBodies, FrozenRotationStopsTurningAboutTheFrozenAxes) {
    // Drag is set to 0 so that a free axis keeps its spin unchanged; any loss seen below would
    // then have to come from the freezing.
    load_objects(R"({"name": "All", "components": [{"type": "BoxCollider"}, {"type": "RigidBody", "use_gravity": false, "angular_drag": 0, "freeze_rotation": true}]},
                    {"name": "Yaw", "position": [5, 0, 0], "components": [{"type": "BoxCollider"}, {"type": "RigidBody", "use_gravity": false, "angular_drag": 0, "freeze_rotation_y": true}]})");
    for (const char* name : {"All", "Yaw"}) body(name).set_angular_velocity({2, 2, 0});
    tw.run_for(1);
    EXPECT_LT(angle_between(tw.object("All").placement().rotation(), Quat(1, 0, 0, 0)), 1e-3);
    EXPECT_EQ(body("All").angular_velocity(), Vec3(0));
    EXPECT_NEAR(body("Yaw").angular_velocity().y, 0, 1e-6);
    // Freezing one axis must leave the others alone: y drops to 0 while x keeps the 2 it was
    // given.
    EXPECT_NEAR(body("Yaw").angular_velocity().x, 2, 1e-3);
    EXPECT_TRUE(body("All").freeze_rotation());
    // The flag can be cleared at run time, and the body then has to accept a spin again.
    body("All").set_freeze_rotation(false);
    body("All").set_angular_velocity({0, 1, 0});
    tw.run_for(1);
    // One radian per second for one second is 57.3 degrees. The angle can be measured from the
    // identity because the frozen body has not turned before.
    EXPECT_NEAR(angle_between(tw.object("All").placement().rotation(), Quat(1, 0, 0, 0)), 57.3, 0.5);
}

TEST_F(RigidBodies, SettingThePositionTeleportsAndKeepsTheVelocity) {
    load_objects(R"({"name": "Ball", "components": [{"type": "SphereCollider"}, {"type": "RigidBody", "use_gravity": false}]},
                    {"name": "Wall", "position": [5, 0, 0], "components": [{"type": "BoxCollider", "size": [1, 10, 10]}]})");
    body("Ball").set_velocity({1, 0, 0});
    tw.step();
    body("Ball").set_position({10, 0, 0});  // beyond the wall, not swept through it
    // The placement shows the new position straight away, before a step has run.
    EXPECT_EQ(pos("Ball"), Vec3(10, 0, 0));
    tw.run_for(1);
    // The velocity of 1 survives the jump, so a second later the ball is at 10 + 1. A ball swept
    // along the way would have met the wall between x = 4.5 and 5.5.
    EXPECT_NEAR(pos("Ball").x, 11, 1e-3);
    // The placement itself moves the body just the same.
    tw.object("Ball").placement().set_position({-3, 2, 0});
    tw.step();
    // The step that takes over the new placement also moves the ball on by 1 * 0.02, so it stands
    // at -2.98 and not at -3.
    EXPECT_NEAR(pos("Ball").x, -3 + 0.02f, 1e-4);
    EXPECT_NEAR(pos("Ball").y, 2, 1e-4);
}

TEST_F(RigidBodies, InterpolatedPoseLiesBetweenTheLastTwoSteps) {
    TestWorld w(0.01);  // two frames per fixed step
    install_physics_module(w.world());
    w.load(R"({"objects": [{"name": "Ball", "components": [{"type": "SphereCollider"}, {"type": "RigidBody", "use_gravity": false}]}]})");
    auto& ball = w.get<RigidBody>("Ball");
    ball.set_velocity({1, 0, 0});
    w.step(2);  // one step taken: x = 0.02
    EXPECT_NEAR(w.object("Ball").placement().position().x, 0.02, 1e-5);
    // This third frame adds 0.01 s, half a fixed step, and no new step runs. The interpolated pose
    // is half-way between x = 0 and x = 0.02, so it trails the simulated position.
    w.step(1);  // half-way to the next step
    EXPECT_NEAR(physics(w.world()).interpolation_alpha(), 0.5, 1e-4);
    EXPECT_NEAR(ball.interpolated_position().x, 0.01, 1e-5);
    w.step(1);
    EXPECT_NEAR(physics(w.world()).interpolation_alpha(), 0, 1e-4);
    // The fourth frame completes the second step and the body is at 0.04. With alpha back at 0 the
    // interpolated pose equals the older of the two steps, 0.02.
    EXPECT_NEAR(ball.interpolated_position().x, 0.02, 1e-5);
}

TEST_F(RigidBodies, SeveralCollidersMoveAsOneAndRaysNameTheOneHit) {
    // The body sits on the parent, which has no collider of its own, and the two child spheres
    // give it its shape.
    load_objects(floor_json() + R"(, {"name": "Dumbbell", "position": [0, 3, 0], "components": [{"type": "RigidBody"}], "children": [
        {"name": "Left", "position": [-1, 0, 0], "components": [{"type": "SphereCollider", "radius": 0.3}]},
        {"name": "Right", "position": [1, 0, 0], "components": [{"type": "SphereCollider", "radius": 0.3}]}]})");
    tw.run_for(3);
    EXPECT_NEAR(pos("Dumbbell/Left").y, 0.3, 0.02);
    EXPECT_NEAR(pos("Dumbbell/Right").y, 0.3, 0.02);
    // The children keep their distance of 2 even after the impact, so they were carried by the
    // body and did not move on their own.
    EXPECT_NEAR(glm::distance(pos("Dumbbell/Left"), pos("Dumbbell/Right")), 2, 1e-3);
    for (const char* name : {"Left", "Right"}) {
        const Vec3 at = pos(std::string("Dumbbell/") + name);
        auto hit = phys().raycast(at + Vec3(0, 5, 0), -kUp, 10);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->object->name(), name);
        // The ray tells the two spheres apart by object, but both name the parent as the body's
        // object.
        EXPECT_EQ(hit->body_object->name(), "Dumbbell");
    }
}

TEST_F(RigidBodies, CollidersOfASwitchedOffBodyStandStill) {
    load_objects(R"({"name": "Ball", "components": [{"type": "SphereCollider"}, {"type": "RigidBody"}]})");
    tw.step(5);
    const float y = pos("Ball").y;
    body("Ball").set_enabled(false);
    tw.step(20);
    // The height is compared exactly: a switched-off body must not move at all, not even by a
    // fraction of a step.
    EXPECT_EQ(pos("Ball").y, y);
    auto hit = phys().raycast(Vec3(0, 10, 0), -kUp, 20);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->body_object->name(), "Ball");
    // The collider stays in the world for queries but is detached from the body. The body's object
    // is still "Ball" because the fallback is the collider's own object.
    EXPECT_EQ(hit->collider->attached_body(), nullptr);
    body("Ball").set_enabled(true);  // and it falls on with the speed it had
    tw.step();
    // Five steps of falling gave a speed of about 0.98. Starting again from rest, one step would
    // add just 0.2, so passing 0.5 proves that the old speed was kept.
    EXPECT_LT(body("Ball").velocity().y, -0.5);
}

TEST_F(RigidBodies, LayersLeftOutOfTheMatrixPassThroughEachOther) {
    load_objects(R"({"name": "Floor", "layer": 9, "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [10, 1, 10]}]},
                    {"name": "Ghostly", "layer": 8, "position": [0, 1, 0], "components": [{"type": "SphereCollider", "radius": 0.2}, {"type": "RigidBody"}]},
                    {"name": "Solid", "position": [2, 1, 0], "components": [{"type": "SphereCollider", "radius": 0.2}, {"type": "RigidBody"}]})");
    phys().set_layers_collide(8, 9, false);
    // The pair was set as 8, 9 and is asked for as 9, 8: the order of the two layers makes no
    // difference.
    EXPECT_FALSE(phys().layers_collide(9, 8));
    tw.run_for(1.5);
    EXPECT_LT(pos("Ghostly").y, -2);
    // The solid ball is on another layer and comes to rest on the same floor, at its radius of
    // 0.2, so the floor itself still works.
    EXPECT_NEAR(pos("Solid").y, 0.2, 0.02);
}

}  // namespace
}  // namespace dh::test
