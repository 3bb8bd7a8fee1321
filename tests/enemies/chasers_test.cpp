/*
 * Checks how the enemies that teleport, turn, walk or sound off behave frame by frame in a
 * headless world. Small builders return JSON objects, the tests load them as a scene, step the
 * world and then read back positions, component fields and the sounds the fixture recorded. The
 * expected numbers are worked out from the frame length, 0.02 s except in the AI turning test,
 * which forces 1/60 s. Expected frames therefore depend on how many steps ran before a check, the
 * one inside start() included.
 */
#include <cmath>

#include "enemies/AI.h"
#include "enemies/BasicSlenderTeleport.h"
#include "enemies/EnemyMove.h"
#include "enemies/spider_move.h"
#include "platform/audio/audio_source.h"
#include "platform/render/anim/animator.h"
#include "platform/render/mesh_renderer.h"
#include "tests/enemies/enemies_fixture.h"

namespace dh::test {
namespace {

using enemies::AI;
using enemies::BasicSlenderTeleport;
using enemies::EnemyMove;
using enemies::spider_move;

namespace scene {
using namespace dh::test::scene;

// At the default origin, the distance from an object on the z axis to the player is simply its z.
inline json target(std::vector<float> position = {0, 0, 0}) {
    return {{"name", "Player"}, {"tag", "Player"}, {"position", position}};
}

/// An object at `position` carrying one component.
inline json with_component(const std::string& name, std::vector<float> position, json component) {
    // The inner braces make "components" an array of one, which teleporter() and spider() rely on
    // when they append a second component.
    return {{"name", name}, {"position", position}, {"components", {component}}};
}

}  // namespace scene

class Chasers : public EnemyTest {
protected:
    // Runs the first frame as well, so checks after it see the state one frame in. Tests that must
    // look at that frame themselves, or count from it, call load() directly.
    void start(std::vector<json> list) {
        load(scene::objects(std::move(list)));
        tw.step();
    }
    // Returns a copy, so a stored result keeps the old position for comparison after the object
    // has moved.
    Vec3 position(const std::string& path) { return tw.object(path).placement().position(); }
};

// ---- BasicSlenderTeleport ----

json teleporter(json fields, bool with_source = true) {
    // The default box spans 20 to 40 in x and z, so even its nearest corner is about 28 units from
    // a player at the origin. With distanceToPlayer at 5, a default jump therefore lands far away.
    json t = {{"type", "BasicSlenderTeleport"},
              {"player", "Player"},
              {"spawnOrgin", {20, 0, 20}},
              {"maximum", {40, 3, 40}},
              {"spawnRate", 0.5},
              {"distanceToPlayer", 5}};
    // Fields given by the caller replace the defaults key by key; a null clears a reference.
    t.update(fields);
    json o = scene::with_component("Slender", {30, 0, 30}, t);
    if (with_source)
        o["components"].push_back({{"type", "AudioSource"},
                                    {"loop", true},
                                    {"clip", json::parse(R"({"length": 1.0, "layers": [{"type": "tone", "freq": 110}]})")}});
    return o;
}

// The deadline moves on by spawnRate at a jump instead of restarting from the current time, and at
// most one jump happens in a frame. A late start is therefore worked off one overdue jump per
// frame.
TEST_F(Chasers, ATeleporterLoadedLateCatchesUpOnConsecutiveFramesThenKeepsItsPeriod) {
    load(scene::objects({}));
    tw.step(100);  // the game clock reads 2.0 when the teleporter's scene starts
    load(scene::objects({scene::target(), teleporter(json::object())}));
    std::vector<std::uint64_t> jumps;
    Vec3 last = position("Slender");
    for (int i = 0; i < 40; ++i) {
        tw.step();
        Vec3 p = position("Slender");
        // A jump shows only as a changed position, so the count relies on consecutive landing
        // points being different.
        if (p != last) jumps.push_back(frame());
        last = p;
        EXPECT_GE(p.x, 20);
        EXPECT_LE(p.x, 40);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.y, 3);
    }
    // Clock 2.02, 2.04, 2.06 and 2.08 pass 0.5, 1.0, 1.5 and 2.0; the next is due after 2.5.
    EXPECT_EQ(jumps, (std::vector<std::uint64_t>{101, 102, 103, 104, 126}));
    // Five jumps from a first deadline of 0.5, at 0.5 apiece: 0.5 + 5 * 0.5 = 3.0.
    EXPECT_FLOAT_EQ(tw.get<BasicSlenderTeleport>("Slender").nextTeleport, 3.0f);
}

// While the player is near, the schedule stands still as well as the position, so deadlines that
// pass in the meantime are still owed when the player leaves.
TEST_F(Chasers, ATeleportLandingNearThePlayerHoldsItThereAndStartsItsSound) {
    load(scene::objects({}));
    tw.step(100);
    // A box that lies inside the near zone: the first jump lands near.
    load(scene::objects({scene::target(), teleporter({{"spawnOrgin", {1, 0, 1}}, {"maximum", {2, 0, 2}}})}));
    tw.step();
    auto& t = tw.get<BasicSlenderTeleport>("Slender");
    // The box runs from (1, 0, 1) to (2, 0, 2), at most 2.83 units from the player and so within 5
    // wherever the jump lands.
    EXPECT_TRUE(t.nearPlayer);
    EXPECT_FLOAT_EQ(t.nextTeleport, 1.0f);  // one jump only, though the clock is past 1.0
    const Vec3 at = position("Slender");
    tw.step(50);
    EXPECT_EQ(position("Slender"), at);
    EXPECT_FLOAT_EQ(t.nextTeleport, 1.0f);
    auto& source = tw.get<AudioSource>("Slender");
    EXPECT_TRUE(source.is_playing());
    EXPECT_EQ(sounds.size(), 1u);  // started once, not restarted while near
    // The player walks away: the sound stops on the first far frame and the catch-up follows.
    tw.object("Player").placement().set_position({-50, 0, 0});
    tw.step();
    EXPECT_FALSE(source.is_playing());
    EXPECT_FALSE(t.nearPlayer);
    // The deadline still reads 1.0 while the clock is past 3, so the jump is due at once. It comes
    // one frame after the far distance was noticed.
    tw.step();
    EXPECT_NE(position("Slender"), at);
}

TEST_F(Chasers, TheNearZoneIncludesItsEdge) {
    // Boxes of one point each: the first teleport lands exactly 5 units away, or just beyond.
    const std::pair<float, bool> cases[] = {{5, true}, {5.01f, false}};
    for (auto [x, near] : cases) {
        SCOPED_TRACE(x);
        load(scene::objects({}));
        tw.step(100);
        load(scene::objects({scene::target(), teleporter({{"spawnOrgin", {x, 0, 0}}, {"maximum", {x, 0, 0}}})}));
        tw.step();
        // Guards the second case: without a jump the object would still be at (30, 0, 30), which
        // is also far, and the checks below would pass for the wrong reason.
        ASSERT_EQ(position("Slender"), Vec3(x, 0, 0));
        EXPECT_EQ(tw.get<BasicSlenderTeleport>("Slender").nearPlayer, near);
        EXPECT_EQ(tw.get<AudioSource>("Slender").is_playing(), near);
    }
}

TEST_F(Chasers, ASoundAlreadyPlayingIsNotRestartedWhenThePlayerComesNear) {
    // A period of 1000 s rules out a jump during the test, so the object stays at (30, 0, 30) and
    // distance changes only when the player is moved.
    json t = teleporter({{"spawnRate", 1000}});
    // Index 1 is the AudioSource, which teleporter() appends after the teleport component.
    t["components"][1]["play_on_awake"] = true;
    start({scene::target({-50, 0, 0}), t});
    auto& source = tw.get<AudioSource>("Slender");
    EXPECT_FALSE(source.is_playing());  // far on the first frame: stopped
    source.play();
    tw.object("Player").placement().set_position({29, 0, 30});
    // Taken after play(), yet the expected total is one higher: a started sound reaches the list
    // when the world steps, not at the call.
    const std::size_t heard = sounds.size();
    tw.step(10);
    EXPECT_TRUE(source.is_playing());
    EXPECT_EQ(sounds.size(), heard + 1);  // the play above, nothing more
}

// The first deadline is 0.5 s. start() and 25 more steps make 26 frames, or 0.52 s, just past it.
TEST_F(Chasers, WithoutAPlayerATeleporterStillJumpsOnScheduleAndWithoutASourceItStaysSilent) {
    json t = teleporter({{"player", nullptr}});
    start({t});
    const Vec3 at = position("Slender");
    tw.step(25);
    EXPECT_NE(position("Slender"), at);
    EXPECT_FALSE(tw.get<BasicSlenderTeleport>("Slender").nearPlayer);
    start({scene::target(), teleporter({{"spawnOrgin", {1, 0, 1}}, {"maximum", {1, 0, 1}}}, false)});
    tw.step(30);
    EXPECT_TRUE(tw.get<BasicSlenderTeleport>("Slender").nearPlayer);
    EXPECT_TRUE(sounds.empty());
}

// ---- AI ----

TEST_F(Chasers, AITurnsFivePercentOfTheRemainingWayEachFrameAtSixtyFrames) {
    // The factor of 0.95 per frame used below belongs to this frame length.
    tw->time().force_frame_time(1.0 / 60);
    json ai = scene::with_component("Watcher", {0, 0, 0}, {{"type", "AI"}, {"target", "Decoy"}});
    start({ai, scene::target({10, 0, 0}), {{"name", "Decoy"}, {"position", {0, 0, -10}}}});
    auto angle_left = [&] {
        Vec3 f = tw.object("Watcher").placement().forward();
        // Rounding can push the dot product slightly past 1, where acos gives NaN, hence the
        // clamp. The divisor converts radians to degrees.
        return std::acos(std::clamp(glm::dot(f, Vec3(1, 0, 0)), -1.0f, 1.0f)) / 0.017453292f;
    };
    // The watcher starts out facing +Z with the player along +X, 90 degrees away. One frame leaves
    // 85.5, and the loop's 30 further frames bring it to about 18.
    float expected = 90 * 0.95f;  // the first frame turned already
    EXPECT_NEAR(angle_left(), expected, 0.01f);
    for (int i = 0; i < 30; ++i) {
        tw.step();
        expected *= 0.95f;
        ASSERT_NEAR(angle_left(), expected, 0.01f) << "frame " << frame();
    }
    EXPECT_EQ(position("Watcher"), Vec3(0));  // it never moves
    // The scene named Decoy as the target; the player's placement has replaced it by now.
    EXPECT_EQ(tw.get<AI>("Watcher").target.get(), &tw.object("Player").placement());
}

// The decoy stands off to the side, so turning towards it would show up as a changed forward
// vector.
TEST_F(Chasers, AIWithoutAnActivePlayerNeverTurns) {
    json ai = scene::with_component("Watcher", {0, 0, 0}, {{"type", "AI"}, {"target", "Decoy"}});
    json player = scene::target({10, 0, 0});
    player["active"] = false;
    start({ai, player, {{"name", "Decoy"}, {"position", {10, 0, 0}}}});
    tw.step(20);
    EXPECT_EQ(tw.object("Watcher").placement().forward(), Vec3(0, 0, 1));
}

// ---- EnemyMove ----

json monster(float z, json fields = json::object()) {
    json m = {{"type", "EnemyMove"}, {"Player", "Player"}, {"monsterinit", "Init"}};
    m.update(fields);
    return scene::with_component("Monster", {0, 0, z}, m);
}

// One start distance with its expected outcome, shared by the EnemyMove and spider_move tests
// because both follow the same distance rules.
struct StartCase {
    const char* name;
    float start;     // distance from the player
    int speed;       // MoveSpeed
    int frames_to_go;  // frame in which it vanishes or arrives, 0 for never
};

// At 3 units nothing happens although 3 is also within MaxDist: below MinDist there is neither a
// step nor an arrival. Speed 0 at exactly 10 shows that MaxDist itself counts as arrived, as a
// moving enemy would already be closer. From 20, closing 10 units by 4 * 0.02 = 0.08 takes 125
// steps, and arrival is expected one frame after that count.
const StartCase kStarts[] = {
    {"closer than MinDist", 3, 4, 0},
    {"exactly MinDist: it still steps", 5, 4, 1},
    {"between MinDist and MaxDist", 7, 4, 1},
    {"exactly MaxDist, standing still: arrived", 10, 0, 1},
    {"beyond MaxDist", 20, 4, 126},  // 10 units at 4 a second, in steps of 0.08
};

TEST_F(Chasers, AMonsterVanishesOnceWithinMaxDistAndNeverStepsInsideMinDist) {
    for (const auto& c : kStarts) {
        SCOPED_TRACE(c.name);
        load(scene::objects({scene::target(), {{"name", "Init"}}, monster(c.start, {{"MoveSpeed", c.speed}})}));
        // The reference turns empty once the object is destroyed, which is how the loop notices
        // that the monster has vanished.
        Ref<SceneObject> m = tw.object("Monster");
        int gone = 0;
        for (int i = 1; i <= 200 && !gone; ++i) {
            tw.step();
            if (!m) gone = i;
        }
        EXPECT_EQ(gone, c.frames_to_go);
        // Init starts active and is switched off when the monster vanishes, so it stays on just in
        // the case that never gets there.
        EXPECT_EQ(tw.object("Init").active_self(), c.frames_to_go == 0);
        if (!gone) {
            EXPECT_EQ(tw.object("Monster").placement().position(), Vec3(0, 0, c.start));
        }
    }
}

TEST_F(Chasers, AMonsterFacesThePlayerAndTiltsTowardsItWithoutAnInitItWalksUpToMinDistAndStands) {
    load(scene::objects({scene::target({0, 4, 0}), monster(30, {{"monsterinit", nullptr}})}));
    tw.step();
    Vec3 f = tw.object("Monster").placement().forward();
    EXPECT_NEAR(f.y, 4 / std::sqrt(4 * 4 + 30 * 30.0f), 1e-4f);
    EXPECT_LT(f.z, 0);
    tw.step(600);
    Ref<SceneObject> m = tw->find("Monster");
    ASSERT_TRUE(m);
    const float left = glm::distance(m->placement().position(), Vec3(0, 4, 0));
    EXPECT_LT(left, 5);
    EXPECT_GT(left, 5 - 4 * 0.02f);
}

// ---- spider_move ----

json animator() {
    // Idle is the starting state and is left only when the "Walk" trigger is set, so the current
    // state tells whether the spider set it.
    return json::parse(R"({"type": "Animator", "states": [{"name": "Idle", "on": {"Walk": "Walk"}}, {"name": "Walk"}]})");
}

// Red with zero alpha, so a test can tell a colour written by the spider from the one the material
// was loaded with.
json fader_material() { return json::parse(R"({"kind": "transparent", "colors": {"_Color": [1, 0, 0, 0]}})"); }

json fader(const std::string& name) {
    return {{"name", name},
            {"active", false},
            {"components", {{{"type", "MeshFilter"}, {"mesh", "quad"}}, {{"type", "MeshRenderer"}, {"material", fader_material()}}}}};
}

json spider(float z, json fields = json::object()) {
    json s = {{"type", "spider_move"}, {"Player", "Player"}, {"FaderObject", "Fader"}, {"anim", "Spider"}};
    s.update(fields);
    json o = scene::with_component("Spider", {0, 0, z}, s);
    o["components"].push_back(animator());
    return o;
}

TEST_F(Chasers, ASpiderArrivesWithinMaxDistAndNeverStepsInsideMinDist) {
    for (const auto& c : kStarts) {
        SCOPED_TRACE(c.name);
        load(scene::objects({scene::target(), fader("Fader"), spider(c.start, {{"MoveSpeed", c.speed}})}));
        int arrived = 0;
        for (int i = 1; i <= 200 && !arrived; ++i) {
            tw.step();
            if (tw.get<spider_move>("Spider").played) arrived = i;
        }
        EXPECT_EQ(arrived, c.frames_to_go);
        // The fader is loaded inactive, and arrival is what switches it on.
        EXPECT_EQ(tw.object("Fader").active_self(), c.frames_to_go != 0);
        if (!arrived) {
            EXPECT_EQ(position("Spider"), Vec3(0, 0, c.start));
        }
    }
}

// Alpha is the elapsed time divided by 3 s: 0.02 / 3 after the arrival frame, 1.5 / 3 = 0.5 after
// 75 frames. After 175 frames, 3.5 s, it is held at 1 and the timer at lerpTime.
TEST_F(Chasers, AnArrivedSpiderStopsWalksInPlaceAndFadesItsFaderInOverThreeSeconds) {
    // A second renderer shares the fader's material: only the fader's own copy changes.
    json other = fader("Other");
    other["active"] = true;
    load(scene::objects({scene::target(), fader("Fader"), other, spider(7)}));
    tw.step();
    auto& s = tw.get<spider_move>("Spider");
    ASSERT_TRUE(s.played);
    const Vec3 at = position("Spider");
    auto& material = *tw.get<MeshRenderer>("Fader").material();
    EXPECT_FLOAT_EQ(material.get_color("_Color").a, 0.02f / 3);
    EXPECT_EQ(material.get_color("_Color").r, 0.5f);  // the grey default
    tw.step();
    EXPECT_EQ(tw.get<Animator>("Spider").current()->name, "Walk");
    tw.step(73);
    EXPECT_NEAR(material.get_color("_Color").a, 0.5f, 1e-4f);
    tw.step(100);
    EXPECT_EQ(material.get_color("_Color").a, 1);
    EXPECT_EQ(s.currentLerpTime, s.lerpTime);
    EXPECT_EQ(position("Spider"), at);
    EXPECT_EQ(tw.get<MeshRenderer>("Other").shared_material()->get_color("_Color"), (Color{1, 0, 0, 0}));
    // It goes on facing the player as the player moves.
    tw.object("Player").placement().set_position({10, 0, 7});
    tw.step();
    // The spider stands at about z = 7, so a player at (10, 0, 7) lies almost exactly along +X.
    EXPECT_NEAR(tw.object("Spider").placement().forward().x, 1, 1e-3f);
}

// The two halves pin down the order of the arrival frame: played is set, the fader is switched on,
// the "Walk" trigger is set, then the fade advances. A missing reference cuts that frame short at
// its own step, while later frames go on fading.
TEST_F(Chasers, ASpiderWithoutAFaderArrivesSilentlyAndWithoutAnAnimatorLosesOnlyItsArrivalFrame) {
    load(scene::objects({scene::target(), fader("Fader"), spider(7, {{"FaderObject", nullptr}})}));
    tw.step(5);
    auto& s = tw.get<spider_move>("Spider");
    EXPECT_TRUE(s.played);
    // A trigger that is not pending, together with the Idle state below, shows it was never set
    // rather than already used up.
    EXPECT_FALSE(tw.get<Animator>("Spider").trigger_set("Walk"));
    EXPECT_EQ(tw.get<Animator>("Spider").current()->name, "Idle");
    load(scene::objects({scene::target(), fader("Fader"), spider(7, {{"anim", nullptr}})}));
    tw.step();
    auto& t = tw.get<spider_move>("Spider");
    EXPECT_TRUE(tw.object("Fader").active_self());
    EXPECT_EQ(t.currentLerpTime, 0);
    tw.step();
    EXPECT_FLOAT_EQ(t.currentLerpTime, 0.02f);
}

TEST_F(Chasers, ASpidersDistancesAndSpeedAreWholeNumbers) {
    // The fraction is refused while the scene loads instead of being cut to 2, and the message
    // must name both field and component.
    json s = spider(7, {{"MoveSpeed", 2.5}});
    try {
        load(scene::objects({scene::target(), s}));
        FAIL() << "a fractional speed loaded";
    } catch (const SceneError& e) {
        EXPECT_NE(std::string(e.what()).find("field \"MoveSpeed\" of spider_move: expected a whole number"),
                  std::string::npos)
            << e.what();
    }
}

// ---- EnemySound ----

json scare_volume(json player_ref = "Player") {
    // The volume reaches 1 unit from the origin along each axis. A null player_ref loads the
    // component with an empty reference.
    return {{"name", "Scare"},
            {"components",
             {{{"type", "BoxCollider"}, {"is_trigger", true}, {"size", {2, 2, 2}}},
              {{"type", "AudioSource"}},
              {{"type", "EnemySound"}, {"Player", player_ref}, {"scareSound", scene::sting()}}}}};
}

/// A kinematic body with this tag, parked away from the volume.
json mover(const std::string& name, const std::string& tag) {
    // Being kinematic, it does not fall and stays where the test puts it. At z = 10 a radius of
    // 0.3 is well clear of the volume.
    return {{"name", name},
            {"tag", tag},
            {"position", {0, 0, 10}},
            {"components", {{{"type", "RigidBody"}, {"is_kinematic", true}}, {{"type", "SphereCollider"}, {"radius", 0.3}}}}};
}

// Body shares the player's tag but not its name, so the match must be on the tag. Stepping both
// inside and outside the volume completes an exit, which makes the next pass a new entry.
TEST_F(Chasers, TheScareSoundPlaysOnEveryEntryOfABodyTaggedLikeThePlayerAndForNoOther) {
    start({scare_volume(), scene::target({0, 0, -30}), mover("Body", "Player"), mover("Ball", "Untagged")});
    auto pass_through = [&](const std::string& name) {
        tw.object(name).placement().set_position({0, 0, 0});
        tw.step(3);
        tw.object(name).placement().set_position({0, 0, 10});
        tw.step(3);
    };
    for (int i = 0; i < 3; ++i) pass_through("Body");
    pass_through("Ball");
    ASSERT_EQ(sounds.size(), 3u);
    for (const auto& s : sounds) {
        EXPECT_EQ(s.source, "Scare");
        EXPECT_EQ(s.volume, 1);
    }
    // Without a player reference nothing plays.
    start({scare_volume(nullptr), scene::target({0, 0, -30}), mover("Body", "Player")});
    // Drops the three sounds of the first scene so that the final check covers this pass alone.
    sounds.clear();
    pass_through("Body");
    EXPECT_TRUE(sounds.empty());
}

}  // namespace
}  // namespace dh::test
