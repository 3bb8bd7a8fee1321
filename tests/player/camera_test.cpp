#include <cmath>

#include "platform/physics/rigid_body.h"
#include "player/DelayEffect.h"
#include "player/cameraRoot.h"
#include "player/extended/FPSInputController.h"
#include "tests/player/player_fixture.h"

namespace dh::test {
namespace {

// ---- head bob ----

/// A player body with a head pivot carrying FirstPersonCamSet, the main camera, a floor and a
/// wall across the way ahead at z = 2.5.
std::string bob_scene(const std::string& controller = R"({"type": "plain/FPSInputController"})") {
    return scene::with({scene::kFloor,
                        R"({"name": "Wall", "position": [0, 1, 3], "components": [{"type": "BoxCollider", "size": [20, 2, 1]}]})",
                        R"({"name": "MainCamera"})",
                        R"({"name": "Player", "components": [{"type": "CharacterBody"}, {"type": "CharacterMotor"}, )" +
                            controller + R"(], "children": [
                            {"name": "Head", "position": [0, 1.75, 0], "components": [{"type": "FirstPersonCamSet"}]}]})"});
}

class HeadBob : public PlayerTest {
protected:
    void start(PlayerWorld& pw, const std::string& json) {
        pw.load(json);
        GameGlobals::of(pw.tw().world()).mainCameraTransform = Ref<Placement>(pw.object("MainCamera").placement());
    }
    static void hold_axes(PlayerWorld& pw, float h, float v) {
        pw.on_input([h, v](Input& in, std::uint64_t) {
            in.set_axis(Axis::Horizontal, h);
            in.set_axis(Axis::Vertical, v);
        });
    }
    static float head_height(PlayerWorld& pw) { return pw.object("Player/Head").placement().local_position().y; }

    PlayerWorld w;
};

TEST_F(HeadBob, PhaseAdvancesWithForwardSpeedAndTheCameraFollowsThePivot) {
    for (float v : {1.0f, -1.0f}) {
        SCOPED_TRACE(v > 0 ? "forward" : "backward");
        start(w, bob_scene());
        hold_axes(w, 0, 0);
        w.step(10);  // settle on the floor
        hold_axes(w, 0, v);
        auto& body = w.get<CharacterBody>("Player");
        Placement& head = w.object("Player/Head").placement();
        Placement& camera = w.object("MainCamera").placement();
        float phase = 0;  // the bob phase as the player's speed drives it
        float lowest = 10, highest = -10;
        for (int i = 0; i < 40; ++i) {
            w.step();
            float wave = std::sin(phase);
            phase += glm::dot(body.velocity(), head.forward()) * 6.0f * 0.02f;
            if (phase > 6.2831855f) phase -= 6.2831855f;
            EXPECT_NEAR(head_height(w), 1.75f + wave * 0.06f, 1e-5f) << "frame " << i;
            EXPECT_NEAR(glm::length(camera.position() - head.position()), 0, 1e-6f);
            EXPECT_LT(angle_between(camera.rotation(), head.rotation()), 1e-3f);
            lowest = std::min(lowest, head_height(w));
            highest = std::max(highest, head_height(w));
            if (i == 5) {
                // Walking forward first lifts the head; walking backwards runs the phase the other way.
                if (v > 0) {
                    EXPECT_GT(head_height(w), 1.75f);
                } else {
                    EXPECT_LT(head_height(w), 1.75f);
                }
            }
        }
        EXPECT_GE(lowest, 1.75f - 0.06f - 1e-6f);
        EXPECT_LE(highest, 1.75f + 0.06f + 1e-6f);
        EXPECT_GT(highest - lowest, 0.1f);  // a full swing within the walk
        if (v < 0) {
            EXPECT_LT(phase, -6.2831855f);  // not wrapped below 0
        }
    }
}

TEST_F(HeadBob, AgainstAWallThePivotHoldsItsHeightAndSnapsBackOnRelease) {
    start(w, bob_scene());
    hold_axes(w, 0, 1);
    auto& body = w.get<CharacterBody>("Player");
    // Walk until the wall stops the body.
    int frames = 0;
    do {
        w.step();
        ++frames;
    } while ((frames < 20 || glm::length(body.velocity()) > 1e-4f) && frames < 500);
    ASSERT_LT(frames, 500) << "the body never stopped at the wall";
    EXPECT_NEAR(w.object("Player").placement().position().z, 2.1f, 0.05f);
    w.step();
    const float held = head_height(w);
    for (int i = 0; i < 50; ++i) {
        w.step();
        EXPECT_NEAR(head_height(w), held, 1e-5f);
    }

    // Released: back at the midpoint in the same frame.
    hold_axes(w, 0, 0);
    w.step();
    EXPECT_EQ(head_height(w), 1.75f);
    // Pressed again: the phase starts from 0, so the first frame is still at the midpoint.
    hold_axes(w, 0, 1);
    w.step();
    EXPECT_EQ(head_height(w), 1.75f);
}

struct DeflectionCase {
    float h, v;
    float fraction;  // of the bob at full input
};

TEST_F(HeadBob, BobHeightScalesWithTheDeflectionOfBothAxes) {
    // The forward control walks at full speed whatever the axes say, so every world walks alike
    // and only the axes that the bob reads differ.
    const std::string controller = R"({"type": "extended/FPSInputController", "movement": 1, "follow": 1})";
    auto run = [&](PlayerWorld& pw, float h, float v) {
        start(pw, bob_scene(controller));
        hold_axes(pw, h, v);
        std::vector<float> offsets;
        for (int i = 0; i < 30; ++i) {
            pw.step();
            offsets.push_back(head_height(pw) - 1.75f);
        }
        return offsets;
    };
    PlayerWorld full_world;
    const std::vector<float> full = run(full_world, 0, 1);
    const DeflectionCase cases[] = {
        {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {-0.25f, 0.25f, 0.5f}, {0.25f, 0, 0.25f}, {1, 1, 1}, {-1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.h) + ", " + std::to_string(c.v));
        PlayerWorld pw;
        const std::vector<float> got = run(pw, c.h, c.v);
        for (std::size_t i = 0; i < full.size(); ++i) EXPECT_NEAR(got[i], full[i] * c.fraction, 1e-6f) << "frame " << i;
    }
    float largest = 0;
    for (float o : full) largest = std::max(largest, std::abs(o));
    EXPECT_GT(largest, 0.03f);
}

TEST_F(HeadBob, WithoutTheMainCameraThePivotStillBobs) {
    w.load(bob_scene());  // GameGlobals::mainCameraTransform left empty
    hold_axes(w, 0, 1);
    float highest = 0;
    for (int i = 0; i < 20; ++i) {
        w.step();
        highest = std::max(highest, head_height(w));
    }
    EXPECT_GT(highest, 1.75f);
    EXPECT_EQ(w.object("MainCamera").placement().position(), Vec3(0));
}

// ---- look sway ----

class LookSway : public PlayerTest {
protected:
    void start(const std::string& fields = "") {
        w.load(scene::with({R"({"name": "Hand", "position": [5, 5, 5], "rotation": [0, 90, 0], "children": [
            {"name": "Item", "position": [0.1, -0.2, 0.5], "components": [{"type": "Delay effect")" +
                            fields + "}]}]}"}));
    }
    void look(float x, float y) {
        w.on_input([x, y](Input& in, std::uint64_t) {
            in.set_axis(Axis::MouseX, x);
            in.set_axis(Axis::MouseY, y);
        });
    }
    Vec3 item() { return w.object("Hand/Item").placement().local_position(); }
    PlayerWorld w;
};

struct SwayCase {
    float mx, my;
    float fx, fy;  // the offset the item eases towards
};

TEST_F(LookSway, ItemEasesTowardsAnOffsetAgainstTheLookMovementWithinMaxAmount) {
    const Vec3 rest(0.1f, -0.2f, 0.5f);
    const SwayCase cases[] = {
        {0.5f, 1, -0.01f, -0.02f},  // within the limit: -amount × input
        {-1, 0.25f, 0.02f, -0.005f},
        {100, -100, -0.03f, 0.03f},   // fast look: held at maxAmount
        {-1e6f, 1e6f, 0.03f, -0.03f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mx) + ", " + std::to_string(c.my));
        start();
        look(c.mx, c.my);
        w.step();
        const Vec3 goal(rest.x + c.fx, rest.y + c.fy, rest.z);
        // One frame moves 0.02 × 3 of the way.
        Vec3 expected = rest + (goal - rest) * 0.06f;
        EXPECT_NEAR(glm::length(item() - expected), 0, 1e-6f);
        for (int i = 0; i < 300; ++i) {
            w.step();
            EXPECT_LE(std::abs(item().x - rest.x), 0.03f + 1e-6f);
            EXPECT_LE(std::abs(item().y - rest.y), 0.03f + 1e-6f);
            EXPECT_EQ(item().z, rest.z);
        }
        EXPECT_NEAR(glm::length(item() - goal), 0, 1e-5f);
        // Still again: back to rest.
        look(0, 0);
        w.step(300);
        EXPECT_NEAR(glm::length(item() - rest), 0, 1e-5f);
    }
}

TEST_F(LookSway, AFrameTimeTimesSmoothOfOneOrMoreJumpsStraightToTheGoal) {
    for (const char* smooth : {"50", "400"}) {
        SCOPED_TRACE(smooth);
        start(std::string(R"(, "smooth": )") + smooth);
        look(1, 0);
        w.step();
        EXPECT_NEAR(glm::length(item() - Vec3(0.08f, -0.2f, 0.5f)), 0, 1e-6f);
    }
}

TEST_F(LookSway, RestPositionIsTakenOnTheFirstFrame) {
    start();
    SceneObject& item = w.object("Hand/Item");
    item.placement().set_local_position(Vec3(1, 2, 3));  // moved before the first frame
    look(0, 0);
    w.step(100);
    EXPECT_NEAR(glm::length(item.placement().local_position() - Vec3(1, 2, 3)), 0, 1e-6f);
}

// ---- orbit camera ----

/// A target at (0, 1, 0) and an orbiting camera; `blockers` adds boxes.
std::string orbit_scene(const std::string& camera_fields, const std::string& rotation = "[0, 0, 0]",
                        const std::string& blockers = "") {
    std::string objects = R"({"name": "Target", "position": [0, 1, 0]},
        {"name": "Cam", "rotation": )" + rotation + R"(, "components": [{"type": "cameraRoot", "target": "Target")" +
                          camera_fields + "}]}";
    if (!blockers.empty()) objects += ",\n" + blockers;
    return R"({"objects": [)" + objects + "]}";
}

class OrbitCamera : public PlayerTest {
protected:
    void look(float x, float y) {
        w.on_input([x, y](Input& in, std::uint64_t) {
            in.set_axis(Axis::MouseX, x);
            in.set_axis(Axis::MouseY, y);
        });
    }
    Placement& cam() { return w.object("Cam").placement(); }
    /// Distance of the camera from the target's centre.
    float distance() { return glm::length(cam().position() - Vec3(0, 1, 0)); }
    PlayerWorld w;
};

TEST_F(OrbitCamera, CirclesTheTargetAtTheWantedDistanceFromItsStartingAngles) {
    w.load(orbit_scene(R"(, "targetOffset": [0, 0.5, 0])", "[10, 30, 0]"));
    look(0, 0);
    w.step();
    const Quat rot = from_euler(Vec3(10, 30, 0));
    const Vec3 expected = Vec3(0, 1.5f, 0) + rot * Vec3(0, 0, -4);
    EXPECT_NEAR(glm::length(cam().position() - expected), 0, 1e-5f);
    EXPECT_LT(angle_between(cam().rotation(), rot), 1e-3f);
    // It looks at the target: forward points from the camera to the centre.
    EXPECT_NEAR(glm::length(cam().forward() - glm::normalize(Vec3(0, 1.5f, 0) - cam().position())), 0, 1e-5f);
}

struct StartCase {
    float pitch, yaw;
    float expected_pitch;
};

TEST_F(OrbitCamera, StartsFromItsSceneAnglesWithThePitchKeptWithinItsLimits) {
    const StartCase cases[] = {
        {-10, 30, -10},  // pitched down, within the limits: kept, not read as 350
        {-20, 0, -20},   {0, 200, 0}, {45, 300, 45}, {80, 0, 80},
        {-35, 0, -20},   // below yMinLimit
        {85, 90, 80},    // above yMaxLimit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " yaw " << c.yaw);
        w.load(orbit_scene("", "[" + std::to_string(c.pitch) + ", " + std::to_string(c.yaw) + ", 0]"));
        look(0, 0);
        w.step();
        const Quat rot = from_euler(Vec3(c.expected_pitch, c.yaw, 0));
        EXPECT_LT(angle_between(cam().rotation(), rot), 1e-3f);
        EXPECT_NEAR(glm::length(cam().position() - (Vec3(0, 1, 0) + rot * Vec3(0, 0, -4))), 0, 1e-4f);
    }
}

TEST_F(OrbitCamera, LookInputTurnsByAFixedFactorNotByFrameTime) {
    for (double dt : {0.02, 0.05}) {
        SCOPED_TRACE(dt);
        PlayerWorld pw(dt);
        pw.load(orbit_scene(""));
        pw.on_input([](Input& in, std::uint64_t) {
            in.set_axis(Axis::MouseX, 1);
            in.set_axis(Axis::MouseY, -0.5f);
        });
        pw.step(2);
        // Two frames of yaw 1 × 200 × 0.02 and pitch 0.5 × 80 × 0.02 whatever the frame time.
        Vec3 e = pw.object("Cam").placement().euler_angles();
        EXPECT_NEAR(e.y, 8, 1e-3f);
        EXPECT_NEAR(e.x, 1.6f, 1e-3f);
    }
}

TEST_F(OrbitCamera, PitchStopsAtItsLimitsAndTurnsBackAtOnce) {
    w.load(orbit_scene(""));
    look(0, -100);  // up by 160 degrees in one frame
    w.step();
    EXPECT_NEAR(cam().euler_angles().x, 80, 1e-3f);
    w.step(5);
    EXPECT_NEAR(cam().euler_angles().x, 80, 1e-3f);
    look(0, 1);  // turning back responds in the first frame
    w.step();
    EXPECT_NEAR(cam().euler_angles().x, 78.4f, 1e-3f);
    look(0, 100);
    w.step();
    EXPECT_NEAR(cam().euler_angles().x, 340, 1e-3f);  // -20
}

struct ClampCase {
    float angle, min, max, expected;
};

TEST_F(OrbitCamera, ClampAngleTakesOneTurnOffThenClamps) {
    const ClampCase cases[] = {
        {50, -20, 80, 50},      {100, -20, 80, 80},        {-30, -20, 80, -20},
        {-400, -1000, 1000, -40}, {370, -1000, 1000, 10},  {720, -1000, 1000, 360},
        {-720, -1000, 1000, -360}, {-361, -1000, 1000, -1}, {360, -1000, 1000, 360},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(player::cameraRoot::ClampAngle(c.angle, c.min, c.max), c.expected) << c.angle;
}

TEST_F(OrbitCamera, DistanceChangesFollowACriticallyDampedSpring) {
    w.load(orbit_scene(""));
    look(0, 0);
    w.step();
    EXPECT_NEAR(distance(), 4, 1e-5f);
    w.get<player::cameraRoot>("Cam").distance = 2;
    // Smoothing time 0.2 × 0.3: the first frame of 0.02 s covers about 15 % of the way.
    w.step();
    EXPECT_NEAR(distance(), 3.70973f, 1e-4f);
    float last = distance();
    int frames = 1;
    while (last > 2.001f && frames < 200) {
        w.step();
        ++frames;
        EXPECT_LT(distance(), last);  // steadily in
        EXPECT_GE(distance(), 2 - 1e-5f);  // never past the wanted distance
        last = distance();
    }
    EXPECT_GE(frames, 15);
    EXPECT_LE(frames, 30);
    w.step(100);
    EXPECT_NEAR(distance(), 2, 1e-5f);
}

TEST_F(OrbitCamera, DistanceFollowsTheSpringFrameByFrameAndCarriesItsRate) {
    w.load(orbit_scene(""));
    look(0, 0);
    w.step();
    auto& orbit = w.get<player::cameraRoot>("Cam");
    // The spring as given, with T = 0.2 × 0.3 and its rate carried between frames.
    float current = 4, velocity = 0;
    auto spring = [&](float wanted, float dt) {
        const float omega = 2.0f / 0.06f, k = omega * dt;
        const float e = 1.0f / (1.0f + k + 0.48f * k * k + 0.235f * k * k * k);
        const float c = current - wanted, m = (velocity + omega * c) * dt;
        velocity = (velocity - omega * m) * e;
        float result = wanted + (c + m) * e;
        if ((wanted - current > 0.0f) == (result > wanted)) result = wanted, velocity = 0;
        current = result;
    };
    auto follow = [&](float wanted, int frames) {
        orbit.distance = wanted;
        for (int i = 0; i < frames; ++i) {
            w.step();
            spring(wanted, 0.02f);
            ASSERT_NEAR(distance(), current, 1e-5f) << "towards " << wanted << ", frame " << i;
        }
    };
    // Sent back out while still moving in: the frames after the turn depend on the rate it had.
    follow(2, 4);
    follow(5, 60);
    EXPECT_NEAR(distance(), 5, 1e-4f);
    follow(2, 40);
    EXPECT_NEAR(distance(), 2, 1e-5f);
}

struct SightCase {
    const char* name;
    const char* mask;
    float box_z;            // centre of a 1-unit box behind the target
    float settled_z;        // camera z once it has settled
};

TEST_F(OrbitCamera, ABlockedLineOfSightPullsTheCameraInFrontOfTheBlocker) {
    const SightCase cases[] = {
        {"blocker on a masked layer", R"(["Default"])", -2, -1.3f},        // face at 1.5: 1.5 - 0.2
        {"blocker on another layer", R"(["Ignore Raycast"])", -2, -4},
        {"empty mask", "0", -2, -4},
        {"blocker beyond the ray", R"(["Default"])", -5, -4},
        {"blocker closer than closerRadius", R"(["Default"])", -0.6f, 0.1f},  // face at 0.1: the far side
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string box = R"({"name": "Box", "position": [0, 1, )" + std::to_string(c.box_z) +
                                R"(], "components": [{"type": "BoxCollider", "size": [3, 3, 1]}]})";
        w.load(orbit_scene(std::string(R"(, "lineOfSightMask": )") + c.mask, "[0, 0, 0]", box));
        look(0, 0);
        w.step(100);
        const Vec3 p = cam().position();
        EXPECT_NEAR(p.x, 0, 1e-5f);
        EXPECT_NEAR(p.y, 1, 1e-5f);
        EXPECT_NEAR(p.z, c.settled_z, 1e-4f);
    }
}

TEST_F(OrbitCamera, WithoutATargetItStaysAndARigidBodyOnItStopsRotating) {
    w.load(R"({"objects": [{"name": "Cam", "position": [1, 2, 3], "components": [
        {"type": "RigidBody", "use_gravity": false}, {"type": "cameraRoot"}]}]})");
    look(1, 1);
    w.step(10);
    EXPECT_EQ(cam().position(), Vec3(1, 2, 3));
    EXPECT_TRUE(w.get<RigidBody>("Cam").freeze_rotation());
}

}  // namespace
}  // namespace dh::test
