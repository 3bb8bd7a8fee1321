/*
 * Checks two groups of scripted scene pieces in a headless world: a volume that fades sky, sun and
 * fog between bright and dark values, and small one-purpose behaviours for sounds, objects,
 * animation and terrain. Each group builds its scene as JSON, loads it and runs one frame, so the
 * behaviours have started before a test looks at them. A typical test then carries a body into a
 * trigger volume, steps the clock and compares light settings, recorded sounds, active flags or
 * the scheduler's counts. Times run from the last load, which also clears the recorded sounds.
 */
#include "events/AtmoXfade.h"
#include "events/ambience.h"
#include "platform/base/random.h"
#include "platform/physics/terrain_collider.h"
#include "platform/render/anim/animator.h"
#include "platform/render/environment.h"
#include "platform/render/terrain.h"
#include "tests/events/events_fixture.h"

namespace dh::test {
namespace {

using events::AtmoXfade;
using events::FadeState;
using piece::thing;
using piece::volume;

// ---- AtmoXfade ----

const Json kSky = {{"kind", "sky"}, {"colors", {{"_Tint", {0.3, 0.3, 0.3, 1}}}}};

/// A dark volume under an open sky with a directional light and fog, the player body and two
/// other bodies: one with another physics material and one with none.
Json atmosphere(bool fog = true) {
    Json player = {{"name", "Player"},
                   {"position", {0, 1, -50}},
                   {"components", Json::array({{{"type", "CharacterBody"}, {"material", "Player"}}})}};
    // Index 1 is the sphere collider in the list piece::body() builds; another order there would
    // put the material on the rigid body instead.
    Json crate = piece::body();
    crate["name"] = "Crate";
    crate["components"][1]["material"] = "Wood";
    Json floor = {{"name", "Floor"},
                  {"position", {0, -0.5, 0}},
                  {"components", Json::array({{{"type", "BoxCollider"}, {"size", {300, 1, 300}}}})}};
    // The scene has fog on whatever `fog` says, because the argument reaches only useRenderFog.
    // That lets a test tell fog switched off by the behaviour from fog that was never there. The
    // sky tint likewise starts at 0.3, so a later 0.5 must have been written by the behaviour.
    return piece::scene(Json::array({
        floor,
        {{"name", "Environment"},
         {"components",
          Json::array({{{"type", "Environment"}, {"fog", true}, {"fog_density", 0.004}, {"sky", kSky}}})}},
        {{"name", "Sun"},
         {"rotation", {50, 30, 0}},
         {"components", Json::array({{{"type", "Light"}, {"kind", "directional"}, {"intensity", 0.85}}})}},
        player, piece::body(), crate,
        volume("Dark", 10, {{"type", "AtmoXfade"}, {"skyMat", kSky}, {"dirLight", "Sun"}, {"useRenderFog", fog}}),
    }));
}

class Atmosphere : public EventsTest {
protected:
    void start(bool fog = true) {
        load(atmosphere(fog));
        step();
    }
    AtmoXfade& fade() { return get<AtmoXfade>("Dark"); }
    Light& sun() { return get<Light>("Sun"); }
    RenderSettings& render() { return RenderSettings::of(tw.world()); }
    Color tint() { return fade().skyMat->get_color("_Tint"); }
};

TEST_F(Atmosphere, TheFirstFrameSetsTheBrightValuesAndTheSkyIsTheSharedMaterial) {
    start();
    // Both refer to one material, which is why tint(), reading skyMat, also tells what the scene's
    // sky uses.
    EXPECT_EQ(render().sky, fade().skyMat);
    EXPECT_EQ(tint(), (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(sun().color, (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_TRUE(render().fog);
    EXPECT_EQ(render().fog_color, (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_FLOAT_EQ(fade().curIntensity, 0.85f);
    EXPECT_FLOAT_EQ(render().fog_density, 0.004f);  // left as the scene has it
}

TEST_F(Atmosphere, OnlyThePlayersMaterialDarkensTheScene) {
    start();
    for (const char* body : {"Body", "Crate"}) {
        SCOPED_TRACE(body);
        enter("Dark", body);
        // Two seconds give a wrongly started fade time to show: the same wait is enough to move
        // the light once Player goes in below.
        run_until(now() + 2);
        EXPECT_EQ(fade().fadeState, FadeState::FadeBright);
        EXPECT_FLOAT_EQ(sun().intensity, 0.85f);
        leave(body);
    }
    enter("Dark", "Player");
    EXPECT_EQ(fade().fadeState, FadeState::FadeDark);
    run_until(now() + 2);
    EXPECT_LT(sun().intensity, 0.85f);
}

TEST_F(Atmosphere, TheDarkFadeStartsSlowlySpeedsUpAndSettlesOnTheDarkValues) {
    start();
    enter("Dark", "Player");
    std::vector<float> intensity;
    for (int i = 0; i < 200; ++i) {
        step();
        intensity.push_back(sun().intensity);
    }
    // Each check needs three samples, hence the start at 2. For example 0.850, 0.849, 0.846 gives
    // drops of 0.001 and then 0.003 and passes, while an even fade with equal drops would fail.
    for (std::size_t i = 2; i < intensity.size(); ++i) {
        const float before = intensity[i - 2] - intensity[i - 1];
        const float now_ = intensity[i - 1] - intensity[i];
        EXPECT_GT(now_, 0) << i;
        EXPECT_GT(now_, before) << i;
    }
    EXPECT_LT(tint().r, 0.5f);
    EXPECT_LT(render().fog_color.r, 0.5f);
    EXPECT_GT(render().fog_density, 0.004f);
    // Blending from the current values compounds: well before the fade time every value sits on
    // its target, and the routine ends on the intensity test.
    const std::size_t routines = tw->scheduler().live_routines();
    // `routines` was counted while the dark fade was still running, so one fewer at the end means
    // the fade has finished and is not idling at its target.
    run_until(now() + 80);
    for (Color c : {tint(), sun().color, render().fog_color}) {
        EXPECT_NEAR(c.r, 0, 1e-6f);
        EXPECT_NEAR(c.b, 0, 1e-6f);
        EXPECT_FLOAT_EQ(c.a, 1);
    }
    EXPECT_FLOAT_EQ(sun().intensity, 0.2f);
    EXPECT_FLOAT_EQ(render().fog_density, 0.02f);
    EXPECT_EQ(tw->scheduler().live_routines(), routines - 1);
}

TEST_F(Atmosphere, LeavingHalfWayBrightensFromWhereTheDarkFadeStood) {
    start();
    enter("Dark", "Player");
    while (sun().intensity > 0.6f) step();
    const float reached = sun().intensity;
    // The loop stops at the first value at or below 0.6. These bounds keep it well inside the
    // range from 0.2 to 0.85, so a jump to either end would show in the checks that follow.
    ASSERT_LT(reached, 0.8f);
    ASSERT_GT(reached, 0.25f);
    const std::size_t routines = tw->scheduler().live_routines();
    // Moved by hand with a single frame, since leave() would run two and the closeness check is
    // about the very start of the bright fade.
    object("Player").placement().set_position(Vec3(0, 1, -50));
    step();
    EXPECT_EQ(fade().fadeState, FadeState::FadeBright);
    // No jump: the bright fade's first steps move the light by a hair, upwards.
    EXPECT_NEAR(sun().intensity, reached, 1e-3f);
    step(5);
    EXPECT_GT(sun().intensity, reached);
    EXPECT_LT(sun().intensity, reached + 1e-2f);
    // The dark routine ended at its next step; only the bright one runs.
    EXPECT_EQ(tw->scheduler().live_routines(), routines);
    run_until(now() + 81);
    EXPECT_FLOAT_EQ(sun().intensity, 0.85f);
    EXPECT_NEAR(tint().g, 0.5f, 1e-5f);
}

TEST_F(Atmosphere, ABrightFadeAtFullIntensityEndsAtOnce) {
    start();
    // An odd colour, different from the bright grey, so that a blend by the routine would show.
    // The light already stands at 0.85, which is the value that ends a bright fade.
    render().fog_color = Color{0.1f, 0.2f, 0.3f, 1};
    const std::size_t routines = tw->scheduler().live_routines();
    fade().start(fade().FadeBright());
    step(10);
    EXPECT_EQ(tw->scheduler().live_routines(), routines);
    EXPECT_EQ(render().fog_color, (Color{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(tint(), (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_FLOAT_EQ(sun().intensity, 0.85f);
}

TEST_F(Atmosphere, WithoutRenderFogTheFogIsSwitchedOffOnceAndLeftAlone) {
    start(false);
    EXPECT_FALSE(render().fog);
    render().fog = true;  // something else switches it on again
    enter("Dark", "Player");
    run_until(now() + 20);
    // A behaviour that cleared the flag on every frame would have switched it off by now. The sun
    // still dims, so only the fog part of the fade is left out.
    EXPECT_TRUE(render().fog);
    EXPECT_FLOAT_EQ(render().fog_density, 0.004f);
    EXPECT_LT(sun().intensity, 0.85f);
}

// ---- the smaller pieces ----

Json ambience(Json musica) {
    // Inactive at load, so it stays silent until something switches it on; in these tests that is
    // first done by the Tv volume.
    Json musicbox = {{"name", "MusicBox"},
                     {"active", false},
                     {"components", Json::array({{{"type", "AudioSource"}},
                                                 {{"type", "musicbox_start"}, {"source", "."}, {"sound", piece::clip()}}})}};
    // Tests reach into this object and Ground by position: index 1 must stay the animSpeed here
    // and the TerrainCollider there.
    Json walker = {{"name", "Walker"},
                   {"components",
                    Json::array({{{"type", "Animator"},
                                  {"states", Json::array({{{"name", "Walk"},
                                                           {"clip", {{"name", "walk"},
                                                                     {"tracks", Json::array({{{"property", "position"},
                                                                                              {"keys", {{0, 0, 0, 0}, {1, 0, 1, 0}}}}})}}}}})}},
                                 {{"type", "animSpeed"}, {"clipName", "Walk"}}})}};
    Json ground = {{"name", "Ground"},
                   {"components", Json::array({{{"type", "Terrain"}, {"heightmap", "assets/terrain/grounds.json"}},
                                               {{"type", "TerrainCollider"}, {"heightmap", "assets/terrain/grounds.json"}}})}};
    // The volumes are 2 units wide and 10 apart, so Stop spans 9 to 11 and Tv 19 to 21. A body of
    // radius 0.2 therefore touches one at a time.
    return piece::scene(Json::array({
        piece::body(),
        {{"name", "Ghoul"},
         {"components", Json::array({{{"type", "AudioSource"}}, {{"type", "ghoul_sound"}, {"fuente", "."}, {"musica", musica}}})}},
        musicbox, thing("Static", false), walker, ground, thing("Roads"), thing("Crossings"),
        volume("Stop", 10, {{"type", "stop_musicbox"}, {"musicbox", "MusicBox"}}),
        volume("Tv", 20, {{"type", "TvController"}, {"stati", "Static"}, {"musicbox", "MusicBox"}}),
        volume("NoGround", 30,
               {{"type", "deactivate_terrain"}, {"conections", "Roads"}, {"intersections", "Crossings"}, {"terrain", "Ground"}}),
    }));
}

const Json kSteps = {"assets/sounds/ghoul_step_1.json", "assets/sounds/ghoul_step_2.json", "assets/sounds/ghoul_step_3.json"};

class Ambience : public EventsTest {
protected:
    // The seed is set before the load, so the picks start from a known state and a test can replay
    // them with a generator of its own.
    void start(Json musica = kSteps, std::uint64_t seed = 9) {
        tw->random().reseed(seed);
        load(ambience(std::move(musica)));
        step();
    }
    // A visit takes three frames, one to enter and two to leave. The body has to be outside again
    // before another visit can count as a new entry.
    void visit(const std::string& path) {
        enter(path);
        leave();
    }
};

TEST_F(Ambience, GhoulStepsComeEvery800MillisecondsEachPickedOnItsOwn) {
    start();
    // The first call comes 0.8 s after the first frame at 0.02, so the 30 sounds fall at 0.82,
    // 1.62 and so on up to 24.02, the moment this run ends.
    run_until(0.02 + 0.8 * 30);
    const auto steps = heard_from("Ghoul");
    ASSERT_EQ(steps.size(), 30u);
    // Replays the world's picks from the same seed, one draw per sound. It stays in line only
    // while nothing else in the scene draws from the world's generator in between.
    Random r(9);
    int repeats = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_NEAR(steps[i].time, 0.02 + 0.8 * static_cast<double>(i + 1), 1e-6) << i;
        EXPECT_FLOAT_EQ(steps[i].volume, 0.05f);
        EXPECT_EQ(steps[i].clip, kSteps[static_cast<std::size_t>(r.range(0, 3))].get<std::string>()) << i;
        if (i > 0 && steps[i].clip == steps[i - 1].clip) ++repeats;
    }
    // With three clips, 29 neighbouring pairs without one repeat would have a chance of (2/3)^29,
    // about 8 in a million, and the fixed seed gives the same result on each run.
    EXPECT_GT(repeats, 0);  // independent picks may repeat a clip
}

TEST_F(Ambience, GhoulStepsWithOneClipOrNone) {
    start(Json::array({kSteps[1]}));
    run_until(0.02 + 0.8 * 5);
    ASSERT_EQ(heard_from("Ghoul").size(), 5u);
    for (const auto& h : heard_from("Ghoul")) EXPECT_EQ(h.clip, kSteps[1]);
    // The second load restarts the clock and the list of sounds. The single pending call below
    // also shows that the first scene's call did not outlive it.
    start(Json::array());
    run_until(5);
    EXPECT_TRUE(heard_from("Ghoul").empty());
    EXPECT_EQ(tw->scheduler().pending_calls(), 1u);  // the repeating call goes on, silently
}

TEST_F(Ambience, TheMusicBoxPlaysWhenFirstSwitchedOnAndItsStopperFiresOnce) {
    start();
    EXPECT_TRUE(heard_from("MusicBox").empty());
    visit("Tv");
    EXPECT_TRUE(on("MusicBox"));
    EXPECT_EQ(heard_from("MusicBox").size(), 1u);
    visit("Stop");
    EXPECT_FALSE(on("MusicBox"));
    object("MusicBox").set_active(true);
    step(2);
    EXPECT_EQ(heard_from("MusicBox").size(), 1u);  // switched on again: no second tune
    // The box is on at this point, so a stopper that still worked would switch it off.
    visit("Stop");
    EXPECT_TRUE(on("MusicBox"));
}

TEST_F(Ambience, TheTelevisionShowsOnceForFiveSeconds) {
    start();
    const double t = enter("Tv");
    leave();
    EXPECT_TRUE(on("Static"));
    // This entry comes 0.06 s after the first. If it restarted the five seconds, the screen would
    // stay on until t + 5.06 and the check at t + 5 would fail.
    visit("Tv");
    run_until(t + 4.98);
    EXPECT_TRUE(on("Static"));
    run_until(t + 5);
    EXPECT_FALSE(on("Static"));
    visit("Tv");
    run_until(t + 12);
    EXPECT_FALSE(on("Static"));
    EXPECT_TRUE(on("MusicBox"));
}

TEST_F(Ambience, AnimSpeedSetsOnlyTheStateItNames) {
    struct Case {
        const char* clip;
        float speed;
    };
    // The animator has the single state Walk. A name that matches no state, or an empty one, must
    // leave its speed at 1.
    for (const Case c : {Case{"Walk", 0.2f}, Case{"Run", 1}, Case{"", 1}}) {
        SCOPED_TRACE(c.clip);
        Json doc = ambience(kSteps);
        for (auto& o : doc["objects"])
            if (o["name"] == "Walker") o["components"][1]["clipName"] = c.clip;
        load(doc);
        step();
        EXPECT_FLOAT_EQ(get<Animator>("Walker").state("Walk")->speed, c.speed);
    }
}

TEST_F(Ambience, TheTerrainTriggerStopsTheGroundBeingDrawnAndMet) {
    start();
    EXPECT_TRUE(get<Terrain>("Ground").enabled());
    visit("NoGround");
    EXPECT_FALSE(on("Roads"));
    EXPECT_FALSE(on("Crossings"));
    EXPECT_FALSE(get<Terrain>("Ground").enabled());
    EXPECT_FALSE(get<TerrainCollider>("Ground").enabled());
    // Only the drawing and the collider are off; the object itself stays active, unlike the roads
    // and crossings.
    EXPECT_TRUE(on("Ground"));

    // A terrain object without its collider ends the hook at the collider, after the drawing.
    Json doc = ambience(kSteps);
    for (auto& o : doc["objects"])
        if (o["name"] == "Ground") o["components"].erase(1);
    load(doc);
    step();
    visit("NoGround");
    EXPECT_FALSE(on("Roads"));
    EXPECT_FALSE(get<Terrain>("Ground").enabled());
    // Set even though the hook stopped at the missing collider, so the flag must be written before
    // that point.
    EXPECT_TRUE(get<events::deactivate_terrain>("NoGround").played);
}

}  // namespace
}  // namespace dh::test
