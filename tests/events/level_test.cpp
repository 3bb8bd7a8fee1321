#include <set>

#include "core/HUDDisplay.h"
#include "core/MainGame.h"
#include "events/Level.h"
#include "platform/base/random.h"
#include "tests/core/core_fixture.h"
#include "tests/events/events_fixture.h"

namespace dh::test {
namespace {

using core::GameGlobals;

/// A segment template: its two markers and a child that names the template.
Json segment(const std::string& name, const std::string& kind, Vec3 scare, Vec3 middle) {
    return {{"name", name},
            {"active", false},
            {"children", Json::array({{{"name", "refPosScare"}, {"position", {scare.x, scare.y, scare.z}}},
                                      {{"name", "refPosMiddle"}, {"position", {middle.x, middle.y, middle.z}}},
                                      {{"name", kind}}})}};
}

/// The core play scene with a shock sound and a stairway, turned a quarter and raised, whose two
/// templates put their markers in different places.
Json stairway_scene(int stages = 10) {
    Json doc = play_scene();
    Json shock = piece::source("shock");
    shock["components"][0]["clip"] = piece::clip();
    object_at(doc, "Sounds")["children"].push_back(shock);
    doc["objects"].push_back(
        {{"name", "Stairway"},
         {"position", {5, 20, 0}},
         {"rotation", {0, 90, 0}},
         {"components", Json::array({{{"type", "Level"}, {"numStages", stages}}})},
         {"children", Json::array({segment("loopSegment_01", "first", {1, 1, 2}, {-1, -2, 0.5}),
                                   segment("loopSegment_02", "second", {0, 1, 3}, {0, -2, -1})})}});
    return doc;
}

class LevelTest : public EventsTest {
protected:
    void start(std::uint64_t seed, int stages = 10) {
        tw->random().reseed(seed);
        load(stairway_scene(stages));
    }
    events::Level& level() { return get<events::Level>("Stairway"); }
    core::HUDDisplay& hud() { return *GameGlobals::of(tw.world()).hudDisplay; }
    void camera_at(Vec3 p) {
        object("MainCamera").placement().set_position(p);
        step();
    }
    /// Passes the scare marker, then the middle marker of the current segment.
    void pass_segment() {
        const auto i = static_cast<std::size_t>(level().currentStage);
        camera_at(level().refPosScare[i]);
        camera_at(level().refPosMiddle[i]);
    }
    /// Runs the fade-in of MainGame so that play has begun.
    void begin_play() {
        run_until(2.2);
        ASSERT_EQ(GameGlobals::of(tw.world()).mainGameState, core::MainGameState::MAIN);
    }
};

TEST_F(LevelTest, CreationStacksTheSegmentsTheSeedChoosesAndKeepsTheirMarkers) {
    for (std::uint64_t seed : {1u, 7u, 42u}) {
        SCOPED_TRACE(seed);
        start(seed);
        // The same draws, in the same order: the scare stage, then one template per segment.
        Random r(seed);
        const int scare = r.range(5, 9);
        EXPECT_EQ(level().scareStage, scare);
        EXPECT_GE(scare, 5);
        EXPECT_LE(scare, 8);

        SceneObject& stairway = object("Stairway");
        ASSERT_EQ(stairway.children().size(), 12u);
        const Placement& sp = stairway.placement();
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(i);
            const SceneObject& seg = *stairway.children()[static_cast<std::size_t>(i) + 2];
            const bool first = r.range(0, 3) != 0;
            EXPECT_TRUE(seg.child(first ? "first" : "second"));
            EXPECT_TRUE(seg.active_in_scene());
            const Vec3 local = seg.placement().local_position();
            EXPECT_NEAR(local.y, -3.7f * static_cast<float>(i), 1e-4f);
            EXPECT_NEAR(local.x, 0, 1e-5f);
            EXPECT_NEAR(local.z, 0, 1e-5f);
            // Markers in world space: turned with the stairway, 3.7 lower per segment.
            const Vec3 scare_local = first ? Vec3(1, 1, 2) : Vec3(0, 1, 3);
            const Vec3 middle_local = first ? Vec3(-1, -2, 0.5f) : Vec3(0, -2, -1);
            const Vec3 down(0, -3.7f * static_cast<float>(i), 0);
            const Vec3 want_scare = sp.transform_point(down + scare_local);
            const Vec3 want_middle = sp.transform_point(down + middle_local);
            EXPECT_LT(glm::length(level().refPosScare[static_cast<std::size_t>(i)] - want_scare), 1e-3f);
            EXPECT_LT(glm::length(level().refPosMiddle[static_cast<std::size_t>(i)] - want_middle), 1e-3f);
        }
        // The markers go at the end of the load's frame; the templates stay.
        step();
        for (std::size_t i = 2; i < stairway.children().size(); ++i) {
            EXPECT_FALSE(stairway.children()[i]->child("refPosScare"));
            EXPECT_FALSE(stairway.children()[i]->child("refPosMiddle"));
        }
        EXPECT_TRUE(object("Stairway/loopSegment_01").child("refPosScare"));
    }
}

TEST_F(LevelTest, TheScareMarkerMustComeBeforeTheMiddleMarker) {
    start(3);
    step();
    camera_at(level().refPosMiddle[0]);
    EXPECT_EQ(level().mode, 0);
    EXPECT_EQ(level().currentStage, 0);
    camera_at(level().refPosScare[0]);
    EXPECT_EQ(level().mode, 1);
    // A point just outside the reach counts for nothing.
    camera_at(level().refPosMiddle[0] + Vec3(0, 1.23f, 0));
    EXPECT_EQ(level().mode, 1);
    camera_at(level().refPosMiddle[0] + Vec3(0, 1.2f, 0));
    EXPECT_EQ(level().currentStage, 1);
    EXPECT_EQ(level().mode, 0);
}

TEST_F(LevelTest, TheFinalScareFiresAfterItsSegmentAndTheGameEndsWhenTheImagesHaveFaded) {
    std::set<int> stages;
    for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 11u, 23u}) {
        SCOPED_TRACE(seed);
        start(seed);
        begin_play();
        const int scare = level().scareStage;
        stages.insert(scare);
        for (int i = 1; i < scare; ++i) {
            pass_segment();
            EXPECT_EQ(level().mode, 0);
            EXPECT_EQ(level().currentStage, i);
        }
        pass_segment();
        EXPECT_EQ(level().mode, 2);
        EXPECT_TRUE(heard_from("Sounds/shock").empty());
        // The frame after: the shock sound, the flash and the shock image.
        step();
        EXPECT_EQ(level().mode, 3);
        EXPECT_EQ(heard_from("Sounds/shock").size(), 1u);
        EXPECT_TRUE(hud().showShockImage);
        EXPECT_TRUE(hud().showFlashScreen);
        const double fired = now();
        // The game-over screen waits for the 0.3 flash to fade (about a second), not for 2 s.
        run_until(fired + 0.9);
        EXPECT_FALSE(hud().showGameOver);
        EXPECT_FALSE(GameGlobals::of(tw.world()).gameOver);
        run_until(fired + 1.1);
        EXPECT_TRUE(hud().showGameOver);
        EXPECT_TRUE(GameGlobals::of(tw.world()).gameOver);
        EXPECT_EQ(level().mode, -1);
        step();
        EXPECT_EQ(GameGlobals::of(tw.world()).mainGameState, core::MainGameState::GAME_OVER);
        // Later segments are never scored.
        pass_segment();
        EXPECT_EQ(level().currentStage, scare);
    }
    EXPECT_GE(stages.size(), 2u);
    EXPECT_GE(*stages.begin(), 5);
    EXPECT_LE(*stages.rbegin(), 8);
}

TEST_F(LevelTest, WhilePausedTheImagesDoNotFadeAndTheGameOverWaits) {
    start(5);
    begin_play();
    while (level().mode != 3) {
        if (level().mode == 2) step();
        else pass_segment();
    }
    tw->time().set_scale(0);
    step(200);
    EXPECT_EQ(level().mode, 3);
    EXPECT_FALSE(hud().showGameOver);
    tw->time().set_scale(1);
    run_until(now() + 1.1);
    EXPECT_TRUE(hud().showGameOver);
}

TEST_F(LevelTest, AStairwayWithoutSegmentsOrTemplatesStopsQuietly) {
    start(1, 0);
    step(5);
    EXPECT_EQ(level().mode, 0);
    EXPECT_TRUE(level().refPosScare.empty());

    // Without its second template the stairway stops growing at the first segment that draws it.
    Json doc = stairway_scene();
    remove_object(doc, "Stairway/loopSegment_02");
    tw->random().reseed(1);
    load(doc);
    step(3);
    Random r(1);
    r.range(5, 9);
    std::size_t built = 0;
    while (r.range(0, 3) != 0) ++built;
    EXPECT_EQ(object("Stairway").children().size(), 1 + built);
    EXPECT_EQ(level().mode, 0);
}

}  // namespace
}  // namespace dh::test
