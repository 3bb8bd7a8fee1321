#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "enemies/EnemyScript.h"
#include "platform/physics/rigid_body.h"
#include "tests/enemies/enemies_fixture.h"

namespace dh::test {
namespace {

using enemies::EnemyScript;

class Stalker : public EnemyTest {
protected:
    void start(std::vector<json> list) {
        load(scene::objects(std::move(list)));
        tw.step();
    }
    EnemyScript& script() { return tw.get<EnemyScript>("Enemy"); }
    Vec3 enemy_position() { return tw.object("Enemy").placement().position(); }
    void turn_player(float yaw) { tw.object("Player").placement().set_euler_angles({0, yaw, 0}); }
};

// ---- the three conditions ----

struct SightCase {
    const char* name;
    float degrees;   // off the player's line of view
    float distance;
    bool wall;       // a wall between the stalker's eye and the player
    bool off_screen;
    bool seen;
    int health_sign;  // -1 drains, 0 holds, +1 restores (from 50)
    bool walks;
};

TEST_F(Stalker, EachFrameTheStalkerIsOffScreenOnScreenOrSeenWithItsMoveAndHealth) {
    const float just_inside_cone = scene::angle_for_view(0.79f);  // view 0.79: on screen, not in the cone
    const float just_on_screen = scene::angle_for_view(0.71f);
    const float in_cone = scene::angle_for_view(0.81f);
    const SightCase cases[] = {
        {"behind, far", 180, 30, false, true, false, +1, true},
        {"behind, inside the follow distance", 180, 10, false, true, false, +1, false},
        {"just off screen", scene::angle_for_view(0.69f), 30, false, true, false, +1, true},
        {"on screen near the edge, far", just_on_screen, 30, false, false, false, 0, true},
        {"on screen near the edge, in sight range", just_on_screen, 20, false, false, false, 0, false},
        {"on screen outside the cone, in sight range", just_inside_cone, 20, false, false, false, 0, false},
        {"in the cone, clear line", in_cone, 20, false, false, true, -1, false},
        {"straight ahead, clear line", 0, 20, false, false, true, -1, false},
        {"straight ahead beyond sight range", 0, 26, false, false, false, 0, true},
        {"straight ahead behind a wall", 0, 20, true, false, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<json> list = {scene::player(), scene::stalker(scene::around(c.degrees, c.distance), c.degrees + 180,
                                                                  {{"health", 50}})};
        if (c.wall) list.push_back(scene::box("Wall", {0, 1, 5}, {6, 4, 0.5f}));
        start(list);
        const Vec3 before = enemy_position();
        tw.step(9);
        EXPECT_EQ(script().isOffScreen, c.off_screen);
        EXPECT_EQ(script().isVisible, c.seen);
        const float health = script().health;
        if (c.health_sign < 0) {
            EXPECT_LT(health, 50);
        }
        if (c.health_sign == 0) {
            EXPECT_EQ(health, 50);
        }
        if (c.health_sign > 0) {
            EXPECT_GT(health, 50);
        }
        EXPECT_EQ(glm::length(enemy_position() - before) > 0.5f, c.walks) << glm::length(enemy_position() - before);
        if (c.wall) {
            EXPECT_TRUE(tw.logged("Enemy sees Wall"));
        }
        if (c.seen) {
            EXPECT_TRUE(tw.logged("Enemy sees Trigger"));
        }
    }
}

TEST_F(Stalker, BothViewBoundsBelongToTheOnScreenUnseenBand) {
    // Straight ahead the view value is exactly 1: with both bounds at 1 the stalker is neither
    // off screen nor seen; just below, it is seen.
    start({scene::player(), scene::stalker({0, 0, 20}, 180, {{"offscreenDotRange", 1}, {"visibleDotRange", 1}})});
    tw.step(5);
    EXPECT_FALSE(script().isOffScreen);
    EXPECT_FALSE(script().isVisible);
    EXPECT_EQ(script().health, 100);
    EXPECT_FALSE(tw.logged("Enemy sees Trigger"));
    start({scene::player(), scene::stalker({0, 0, 20}, 180, {{"offscreenDotRange", 1}, {"visibleDotRange", 0.9999}})});
    EXPECT_TRUE(script().isVisible);
}

TEST_F(Stalker, AStalkerStandingOnThePlayersSpotKeepsAValidPlacement) {
    // No direction to the player: the view value is 0 (off screen) and it walks on as it faces.
    start({scene::player(), scene::stalker({0, 0, 0}, 90, {{"followDistance", 0}})});
    tw.step(5);
    const Vec3 p = enemy_position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z)) << p.x << "," << p.z;
    EXPECT_GT(p.x, 0.3f);
    EXPECT_TRUE(script().isOffScreen);
}

TEST_F(Stalker, TheViewIsThePlayerBodysFacingNotTheCamerasAndWalkingFacesThePlayer) {
    // The camera looks at the stalker; the body looks away: the stalker is off screen and walks.
    json camera = {{"name", "MainCamera"}, {"tag", "MainCamera"}, {"components", {{{"type", "Camera"}}}}};
    start({scene::player(180), camera, scene::stalker({0, 0, 30}, 90)});
    EXPECT_TRUE(script().isOffScreen);
    tw.step(300);
    // It turned towards the player as it came and stopped one step inside the follow distance.
    const float left = glm::length(enemy_position());
    EXPECT_LT(left, 24);
    EXPECT_GT(left, 24 - 5 * 0.02f);
    EXPECT_GT(glm::dot(tw.object("Enemy").placement().forward(), Vec3(0, 0, -1)), 0.5f);
}

TEST_F(Stalker, AStalkerOnceSeenStaysSeenWhenTheLineIsBlockedOrMeetsNothing) {
    start({scene::player(), scene::stalker({0, 0, 20}, 180), scene::box("Wall", {0, 1, 5}, {6, 4, 0.5f}, 0, false)});
    ASSERT_TRUE(script().isVisible);
    tw.object("Wall").set_active(true);
    tw.step(5);
    EXPECT_TRUE(script().isVisible);
    EXPECT_TRUE(tw.logged("Enemy sees Wall"));
    tw.object("Wall").set_active(false);
    tw.object("Player/Trigger").set_active(false);  // the line now meets nothing at all
    const float before = script().health;
    tw.step(5);
    EXPECT_TRUE(script().isVisible);
    EXPECT_LT(script().health, before);
    // Leaving the cone ends the sighting; back in the cone, an empty line does not start one.
    turn_player(40);
    tw.step();
    EXPECT_FALSE(script().isVisible);
    turn_player(0);
    tw.step(5);
    EXPECT_FALSE(script().isVisible);
    EXPECT_FALSE(script().isOffScreen);
}

TEST_F(Stalker, AStalkerNotYetSeenStaysUnseenBehindAWall) {
    start({scene::player(), scene::stalker({0, 0, 20}, 180), scene::box("Wall", {0, 1, 5}, {6, 4, 0.5f})});
    tw.step(20);
    EXPECT_FALSE(script().isVisible);
    EXPECT_EQ(script().health, 100);
    EXPECT_EQ(count_logged("Enemy sees Wall"), 21);  // every frame
    tw.object("Wall").set_active(false);
    tw.step();
    EXPECT_TRUE(script().isVisible);
}

struct EyeCase {
    const char* name;
    std::vector<float> position, size;  // a box between the stalker (20 ahead) and the player
    bool seen;
};

TEST_F(Stalker, TheEyeLineStartsAtHeadHeightOneUnitInFrontOfTheStalker) {
    // The line runs from (0, 1.75, 19) down to the player's feet at the origin.
    const EyeCase cases[] = {
        {"a low wall near the stalker: the line passes over it", {0, 0.6f, 15}, {6, 1.2f, 0.3f}, true},
        {"a plate just before its face: the line starts beyond it", {0, 1.75f, 19.5f}, {1, 0.5f, 0.2f}, true},
        {"a wall up to its eyes", {0, 1, 15}, {6, 2, 0.3f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({scene::player(), scene::stalker({0, 0, 20}, 180), scene::box("Block", c.position, c.size)});
        tw.step(2);
        EXPECT_EQ(script().isVisible, c.seen);
        EXPECT_EQ(tw.logged("Enemy sees Block"), !c.seen);
    }
}

// ---- health ----

TEST_F(Stalker, SeenHealthDrainsToZeroInFiveSecondsAndLogsEveryFrameAtZero) {
    start({scene::player(), scene::stalker({0, 0, 20}, 180)});
    int frames = 1;
    while (script().health > 0 && frames < 1000) {
        tw.step();
        ++frames;
    }
    EXPECT_EQ(frames, frames_to_fall(100, 20, 0.02f, 0, true));
    EXPECT_NEAR(frames * 0.02, 5.0, 0.021);
    EXPECT_EQ(count_logged("YOU ARE OUT OF HEALTH !"), 1);
    tw.step(10);
    EXPECT_EQ(script().health, 0);
    EXPECT_EQ(count_logged("YOU ARE OUT OF HEALTH !"), 11);
    // Looking away brings it back up to 100, and no further.
    turn_player(180);
    tw.step(300);
    EXPECT_EQ(script().health, 100);
}

TEST_F(Stalker, AStartAbove100DrainsFromThereAndTheFirstRestoringFrameCutsItTo100) {
    start({scene::player(), scene::stalker({0, 0, 20}, 180, {{"health", 150}})});
    EXPECT_FLOAT_EQ(script().health, 150 - 20 * 0.02f);
    turn_player(180);
    tw.step();
    EXPECT_EQ(script().health, 100);
}

TEST_F(Stalker, AtTimeScaleZeroNothingMovesAndHealthHoldsButTheTestsAndLogLinesRun) {
    start({scene::player(), scene::stalker({0, 0, 20}, 180, {{"health", 1}})});
    tw->time().set_scale(0);
    const int seen_before = count_logged("Enemy sees Trigger");
    const float health = script().health;
    tw.step(10);
    EXPECT_EQ(script().health, health);
    EXPECT_EQ(count_logged("Enemy sees Trigger"), seen_before + 10);
    tw->time().set_scale(1);
    tw.step(3);
    EXPECT_EQ(script().health, 0);
    tw->time().set_scale(0);
    tw.step(4);
    EXPECT_EQ(count_logged("YOU ARE OUT OF HEALTH !"), 2 + 4);  // 0.6, 0.2, then 0 twice; DeductHealth runs at scale 0
}

TEST_F(Stalker, AtTimeScaleZeroAnOffScreenStalkerDoesNotWalk) {
    load(scene::objects({scene::player(), scene::stalker({0, 0, -40}, 0, {{"health", 40}})}));
    tw->time().set_scale(0);
    const Vec3 before = enemy_position();
    tw.step(10);
    EXPECT_EQ(enemy_position(), before);
    EXPECT_EQ(script().health, 40);
    EXPECT_TRUE(script().isOffScreen);
}

// ---- distances ----

TEST_F(Stalker, DistanceTestsAreStrict) {
    // Exactly followDistance behind: it still walks.
    start({scene::player(), scene::stalker({0, 0, -24}, 0)});
    EXPECT_GT(enemy_position().z, -24);
    // Exactly maxVisibleDistance ahead: out of sight range, so it walks and is not seen.
    start({scene::player(), scene::stalker({0, 0, 25}, 180)});
    EXPECT_FALSE(script().isVisible);
    EXPECT_LT(enemy_position().z, 25);
    EXPECT_EQ(script().health, 100);
    EXPECT_FALSE(tw.logged("Enemy sees Trigger"));
}

TEST_F(Stalker, ReduceDistanceByNameShortensTheFollowDistanceAndANegativeOneActsAsItsSize) {
    start({scene::player(), scene::stalker({0, 0, -1.5f}, 0, {{"followDistance", 2}, {"reduceDistAmt", 1}})});
    const Vec3 at = enemy_position();
    EXPECT_EQ(at, Vec3(0, 0, -1.5f));  // inside 2: it stands
    for (int i = 0; i < 3; ++i) {
        script().invoke("ReduceDistance", 0);
        tw.step();
    }
    EXPECT_EQ(script().followDistance, -1);  // |-1| < 1.5: it walks
    EXPECT_GT(enemy_position().z, at.z);
    script().invoke("ReduceDistance", 0);
    script().invoke("ReduceDistance", 0);
    tw.step();
    EXPECT_EQ(script().followDistance, -3);  // |-3| > the distance left: it stands again
    const Vec3 stood = enemy_position();
    tw.step(5);
    EXPECT_EQ(enemy_position(), stood);
}

// ---- the sighting sound ----

TEST_F(Stalker, TheSightingSoundPlaysOnceASightingAtThePlayerAtFullVolume) {
    start({scene::player(), scene::stalker({0, 0, 20}, 180)});
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_TRUE(sounds[0].source.is_null());  // a sound of its own at a point
    EXPECT_EQ(sounds[0].position, json::array({0.0, 0.0, 0.0}));
    EXPECT_EQ(sounds[0].volume, 1);
    EXPECT_EQ(sounds[0].frame, 1u);
    tw.step(10);
    EXPECT_EQ(sounds.size(), 1u);
    // Seen, then off screen, then seen again with no unseen frame between: no second sting.
    turn_player(180);
    tw.step(3);
    turn_player(0);
    tw.step(3);
    EXPECT_TRUE(script().isVisible);
    EXPECT_EQ(sounds.size(), 1u);
    // An on-screen frame outside the cone ends the sighting; the next one sounds again.
    turn_player(scene::angle_for_view(0.75f));
    tw.step();
    EXPECT_TRUE(sounds.size() == 1u && !script().hasPlayedSeenSound);
    turn_player(0);
    tw.step();
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[1].frame, frame());
}

// ---- obstacles ----

struct ObstacleCase {
    const char* name;
    float z;  // centre of the slanted box; the stalker starts at -30 facing +z
    bool deflects;
};

TEST_F(Stalker, AColliderAheadTurnsTheWalkAsideUnlessItIsThePlayerOrTheTerrain) {
    const ObstacleCase cases[] = {
        {"Crate", -26, true},
        {"Player", -26, false},
        {"Terrain", -26, false},
        {"Crate", -21, false},  // its near corner 7.6 units ahead: beyond the 5-unit ray all along
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.z));
        // The stalker comes from behind the player, facing it, with a slanted box ahead (after
        // the player in the file, so the lookup of "Player" finds the player).
        start({scene::player(), scene::stalker({0, 0, -30}, 0), scene::box(c.name, {0, 0.5f, c.z}, {2, 2, 2}, 45)});
        tw.step(15);
        const Vec3 p = enemy_position();
        if (c.deflects) {
            EXPECT_GT(std::abs(p.x), 0.05f);
        } else {
            EXPECT_EQ(p.x, 0);
            EXPECT_NEAR(p.z, -30 + 16 * 5 * 0.02f, 1e-3f);  // straight on at 5 units a second
        }
    }
}

struct TurnCase {
    const char* name;
    bool crate;  // a crate 4 units ahead, its face towards the stalker (normal (0, 0, -1))
};

TEST_F(Stalker, AWalkingFrameTurnsByTheFrameTimeTowardsTheDeflectedDirectionThenStepsAlongTheNewFacing) {
    const TurnCase cases[] = {{"open ground", false}, {"a crate ahead", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Behind the player and off to the side, facing +z: the player is 5.7 degrees to its left.
        std::vector<json> list = {scene::player(), scene::stalker({3, 0, -30}, 0)};
        if (c.crate) list.push_back(scene::box("Crate", {3, 0.5f, -25}, {2, 2, 2}));
        load(scene::objects(list));
        Placement& p = tw.object("Enemy").placement();
        const Vec3 from = p.position();
        const Quat turned_from = p.rotation();
        tw.step();
        Vec3 d = glm::normalize(-from);
        if (c.crate) d += Vec3(0, 0, -1) * 20.0f;
        const Quat turned = slerp(turned_from, look_rotation(d, kUp), 0.02f);
        EXPECT_NEAR(glm::dot(p.rotation(), turned), 1, 1e-6f);
        const Vec3 step = p.position() - from;
        const Vec3 expected = turned * kForward * 5.0f * 0.02f;
        EXPECT_NEAR(step.x, expected.x, 1e-5f);
        EXPECT_NEAR(step.y, expected.y, 1e-5f);
        EXPECT_NEAR(step.z, expected.z, 1e-5f);
    }
}

TEST_F(Stalker, WalkingCancelsDriftButKeepsFalling) {
    json enemy = scene::stalker({0, 10, -40}, 0);
    enemy["components"][0]["use_gravity"] = true;
    start({scene::player(), enemy});
    auto& body = tw.get<RigidBody>("Enemy");
    body.set_velocity({3, 0, 0});
    tw.step(10);
    EXPECT_EQ(body.velocity().x, 0);
    EXPECT_LT(body.velocity().y, -1);
    EXPECT_LT(enemy_position().y, 10);
}

// ---- missing pieces ----

TEST_F(Stalker, WithoutAPlayerTheStalkerStandsStillAndHealthHolds) {
    start({scene::stalker({0, 0, -30}, 0, {{"health", 60}})});
    tw.step(20);
    EXPECT_EQ(enemy_position(), Vec3(0, 0, -30));
    EXPECT_EQ(script().health, 60);
    EXPECT_FALSE(script().theEnemy);
}

TEST_F(Stalker, WithoutASightingSoundEachSeenFrameEndsBeforeTheSoundIsMarkedPlayed) {
    // An empty clip is a missing reference: the drain and the stop stand, the flag is never set.
    start({scene::player(), scene::stalker({0, 0, 20}, 180, {{"enemySightedSFX", nullptr}})});
    tw.step(4);
    EXPECT_TRUE(script().isVisible);
    EXPECT_FLOAT_EQ(script().health, 100 - 5 * 20 * 0.02f);
    EXPECT_FALSE(script().hasPlayedSeenSound);
    EXPECT_TRUE(sounds.empty());
}

TEST_F(Stalker, WithoutARigidBodyEachFrameEndsAtItsFirstVelocityWrite) {
    auto without_body = [](std::vector<float> at, float yaw) {
        json e = scene::stalker(at, yaw, {{"health", 50}});
        e["components"].erase(0);
        return e;
    };
    // Off screen: the step ends in MoveEnemy, before the move and the restore.
    start({scene::player(), without_body({0, 0, -30}, 0)});
    tw.step(5);
    EXPECT_EQ(enemy_position(), Vec3(0, 0, -30));
    EXPECT_EQ(script().health, 50);
    // Seen: health drains, then StopEnemy ends the step before the sting and its flag.
    start({scene::player(), without_body({0, 0, 20}, 180)});
    tw.step(4);
    EXPECT_FLOAT_EQ(script().health, 50 - 5 * 20 * 0.02f);
    EXPECT_TRUE(sounds.empty());
    EXPECT_FALSE(script().hasPlayedSeenSound);
}

}  // namespace
}  // namespace dh::test
