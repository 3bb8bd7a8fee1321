/*
 * Checks one-shot scare triggers against the game clock. scares() builds one scene that holds them
 * all; SetUp loads it and lets the first frame pass, and a test then enters a volume, keeps the
 * returned time as its origin and moves on with run_until at offsets from it. Many deadlines are
 * checked twice, 0.02 s before and at the due time, so that both an early and a late switch fail.
 * Because a visit uses a trigger up, SetUp loads the scene afresh for each test.
 */
#include "platform/render/mesh_renderer.h"
#include "tests/events/events_fixture.h"

namespace dh::test {
namespace {

using piece::thing;
using piece::volume;

Json drawn(const std::string& name) {
    return {{"name", name},
            {"components", Json::array({{{"type", "MeshFilter"}, {"mesh", "box"}},
                                        {{"type", "MeshRenderer"}, {"material", {{"kind", "unlit"}}}}})}};
}

Json scares() {
    Json trig = volume("TrigVol", 20, {{"type", "Trig"}, {"scare", "Apparition"}, {"scareSound", piece::clip()}});
    // The source sits on the trigger itself, so the scream is heard from TrigVol and not from a
    // separate source object as in the forest volume.
    trig["components"].push_back({{"type", "AudioSource"}});
    return piece::scene(Json::array({
        piece::body(), piece::source("Aud"), piece::source("One"), piece::source("Two"), piece::source("Game"),
        thing("Figure"), thing("ForestMe"), drawn("Apparition"), thing("TrueMe"), thing("BabyMe"),
        thing("Beat", false), thing("JumpOne", false), thing("JumpTwo", false),
        volume("Forest", 10,
               {{"type", "Scare_littleforest"}, {"scare", "Figure"}, {"audix", piece::clip()}, {"aud", "Aud"},
                {"me", "ForestMe"}}),
        trig,
        volume("True", 30,
               {{"type", "truesound"}, {"start_sound", piece::clip()}, {"final_sound", piece::clip()},
                {"source_one", "One"}, {"source_two", "Two"}, {"gameover", piece::clip()}, {"gamesource", "Game"},
                {"me", "TrueMe"}}),
        volume("Baby", 40,
               {{"type", "destroymebabyone"}, {"me", "BabyMe"}, {"beat", "Beat"}, {"scarejumpsoundone", "JumpOne"},
                {"scarejumpsoundtwo", "JumpTwo"}}),
    }));
}

class Scares : public EventsTest {
protected:
    void SetUp() override {
        load(scares());
        // Figure must already be hidden when a test begins, and that happens on the first frame,
        // so no volume may be entered before this step.
        step();
    }
    void visit(const std::string& path) {
        enter(path);
        leave();
    }
    bool shown() { return get<MeshRenderer>("Apparition").enabled(); }
};

TEST_F(Scares, TheForestFigureShowsForAMomentOnce) {
    EXPECT_FALSE(on("Figure"));  // hidden on the first frame
    const double t = enter("Forest");
    leave();
    EXPECT_TRUE(on("Figure"));
    ASSERT_EQ(heard_from("Aud").size(), 1u);
    EXPECT_FLOAT_EQ(heard_from("Aud")[0].volume, 0.6f);
    run_until(t + 0.58);
    EXPECT_TRUE(on("Figure"));
    run_until(t + 0.6);
    EXPECT_FALSE(on("Figure"));
    visit("Forest");
    EXPECT_FALSE(on("Figure"));
    EXPECT_EQ(heard_from("Aud").size(), 1u);
    // The 10 s count from the first entry; the second visit at 0.6 s must not push this end back.
    run_until(t + 9.98);
    EXPECT_TRUE(on("ForestMe"));
    run_until(t + 10);
    EXPECT_FALSE(on("ForestMe"));
}

TEST_F(Scares, TheApparitionScreamsOnceAndTakesItsTriggerAway) {
    EXPECT_FALSE(shown());
    EXPECT_TRUE(on("Apparition"));  // only its renderer is switched
    const double t = enter("TrigVol");
    EXPECT_TRUE(shown());
    EXPECT_EQ(heard_from("TrigVol").size(), 1u);
    run_until(t + 0.78);
    EXPECT_TRUE(shown());
    EXPECT_EQ(heard_from("TrigVol").size(), 1u);
    run_until(t + 0.8);
    EXPECT_FALSE(shown());
    // object() still finds inactive objects, as the heartbeat test does with JumpOne, so a throw
    // here means the trigger is gone and not just switched off.
    EXPECT_THROW(object("TrigVol"), std::runtime_error);
}

TEST_F(Scares, WhilePausedTheApparitionStaysWithoutPilingUpRoutines) {
    // One routine hides it; the frames in between start no more, so a long pause adds none.
    const std::size_t before = tw->scheduler().live_routines();
    const double t = enter("TrigVol");
    EXPECT_EQ(tw->scheduler().live_routines(), before + 1);
    // At scale 0 game time stands, so the 0.8 s wait cannot run out however many frames pass.
    tw->time().set_scale(0);
    step(300);
    EXPECT_EQ(tw->scheduler().live_routines(), before + 1);
    EXPECT_TRUE(shown());
    EXPECT_EQ(heard_from("TrigVol").size(), 1u);
    tw->time().set_scale(1);
    // The pause added nothing to the game clock, so t still serves as the origin.
    run_until(t + 0.8);
    EXPECT_FALSE(shown());
    EXPECT_EQ(tw->scheduler().live_routines(), before);
}

TEST_F(Scares, TheLongSoundSequenceGoesOnAfterTheBodyLeaves) {
    const double t = enter("True");
    leave();
    // A second visit while the sequence runs must not start another: One is still heard once.
    visit("True");
    ASSERT_EQ(heard_from("One").size(), 1u);
    EXPECT_FLOAT_EQ(heard_from("One")[0].volume, 3);
    struct Step {
        const char* source;
        double at;
        float volume;
    };
    for (const Step s : {Step{"Two", 60, 5}, Step{"Game", 90, 1}}) {
        SCOPED_TRACE(s.source);
        // For Two this means silence at 59.98 s and exactly one sound at 60 s.
        run_until(t + s.at - 0.02);
        EXPECT_TRUE(heard_from(s.source).empty());
        run_until(t + s.at);
        ASSERT_EQ(heard_from(s.source).size(), 1u);
        EXPECT_FLOAT_EQ(heard_from(s.source)[0].volume, s.volume);
    }
    run_until(t + 119.98);
    EXPECT_TRUE(on("TrueMe"));
    run_until(t + 120);
    EXPECT_FALSE(on("TrueMe"));
    // Even with the whole sequence over at 120 s, the game-over flag must be untouched.
    EXPECT_EQ(core::GameGlobals::of(tw.world()).gameOver, false);
}

TEST_F(Scares, TheHeartbeatBurstRunsOnceAndEndsOnTime) {
    const double t = enter("Baby");
    leave();
    for (const char* o : {"Beat", "JumpOne", "JumpTwo"}) EXPECT_TRUE(on(o)) << o;
    run_until(t + 3);
    // Switched off by hand so that a repeated burst would give itself away by switching it on
    // again.
    object("JumpOne").set_active(false);
    visit("Baby");  // spent: the sound stays off
    EXPECT_FALSE(on("JumpOne"));
    // Back on before the 5 s mark, so that finding it off there is the timeline's doing and not
    // this test's.
    object("JumpOne").set_active(true);
    run_until(t + 5);
    EXPECT_FALSE(on("JumpOne"));
    EXPECT_FALSE(on("JumpTwo"));
    EXPECT_TRUE(on("Beat"));
    run_until(t + 59.98);
    EXPECT_TRUE(on("BabyMe"));
    run_until(t + 60);
    EXPECT_FALSE(on("BabyMe"));
}

}  // namespace
}  // namespace dh::test
