#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "player/BreathContoller.h"
#include "player/Footsteps.h"
#include "core/preference_keys.h"
#include "tests/player/player_fixture.h"

namespace dh::test {
namespace {

// ---- Footsteps ----

/// A float as scene text that reads back as exactly the same float.
std::string exact(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

/// A walking player with Footsteps and the four step sources under "Sounds"/"footsteps".
std::vector<std::string> steps_objects(float max_speed = 1.5f, float start_height = 0) {
    const std::string s = scene::source();
    return {scene::kFloor,
                        R"({"name": "Sounds", "children": [{"name": "footsteps", "components": [)" + s + ", " + s +
                            ", " + s + ", " + s + "]}]}",
                        R"({"name": "Player", "position": [0, )" + std::to_string(start_height) +
                            R"(, 0], "components": [{"type": "CharacterBody"}, {"type": "CharacterMotor", "max_forward_speed": )" +
                            exact(max_speed) +
                            R"(}, {"type": "plain/FPSInputController"}, {"type": "Footsteps"}]})"};
}

std::string steps_scene(float max_speed = 1.5f, float start_height = 0) {
    return scene::with(steps_objects(max_speed, start_height));
}

/// Frames between steps at 0.02 s: the countdown of 0.55 s in the same float steps as the game.
int step_gap_frames() {
    float delay = 0.55f - 0.02f;
    int frames = 1;
    while (delay > 0) {
        delay -= 0.02f;
        ++frames;
    }
    return frames;
}

class FootstepSounds : public PlayerTest {
protected:
    void start(const std::string& json) {
        w.load(json);
        GameGlobals::of(w.tw().world()).sounds = w.object("Sounds");
        GameGlobals::of(w.tw().world()).playerCharacterController = w.object("Player").get<CharacterBody>();
    }
    void walk(bool on) {
        w.on_input([on](Input& in, std::uint64_t) { in.set_axis(Axis::Vertical, on ? 1.0f : 0.0f); });
    }
    /// Runs frames; for each step heard, the frame and the source that started playing.
    struct Step {
        std::uint64_t frame;
        int source;
    };
    std::vector<Step> run(int frames) {
        std::vector<Step> steps;
        auto sources = w.object("Sounds/footsteps").get_all<AudioSource>();
        for (int i = 0; i < frames; ++i) {
            std::size_t before = w.heard_from("Sounds/footsteps").size();
            w.step();
            if (w.heard_from("Sounds/footsteps").size() == before) continue;
            EXPECT_EQ(w.heard_from("Sounds/footsteps").size(), before + 1);
            int playing = -1, count = 0;
            for (int k = 0; k < 4; ++k) {
                if (!sources[static_cast<std::size_t>(k)]->is_playing()) continue;
                playing = k;
                ++count;
            }
            EXPECT_EQ(count, 1) << "frame " << w.frame();
            steps.push_back({w.frame(), playing});
        }
        return steps;
    }
    PlayerWorld w;
};

bool left_pair(int s) { return s == 0 || s == 1; }

TEST_F(FootstepSounds, WalkingStepsEveryGapAlternatingPairsStartingWithTwoOrThree) {
    start(steps_scene());
    walk(false);
    w.step(30);  // standing: the first-step delay of 0.35 s runs out
    walk(true);
    auto& body = w.get<CharacterBody>("Player");
    std::uint64_t first_fast = 0;
    std::vector<Step> steps;
    for (int i = 0; i < 1000; ++i) {
        auto s = run(1);
        if (!first_fast && glm::length(body.velocity()) > 0.2f) first_fast = w.frame();
        steps.insert(steps.end(), s.begin(), s.end());
    }
    ASSERT_GE(steps.size(), 30u);
    EXPECT_EQ(steps[0].frame, first_fast);  // as soon as the body moves fast enough
    EXPECT_TRUE(steps[0].source == 2 || steps[0].source == 3);
    std::set<int> used;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        used.insert(steps[i].source);
        EXPECT_EQ(left_pair(steps[i].source), i % 2 == 1) << "step " << i;
        if (i > 0) {
            EXPECT_EQ(steps[i].frame - steps[i - 1].frame, static_cast<std::uint64_t>(step_gap_frames()));
        }
    }
    EXPECT_EQ(step_gap_frames(), 28);  // 0.56 s at 0.02 s a frame
    EXPECT_EQ(used.size(), 4u);        // either source of a pair may sound
}

TEST_F(FootstepSounds, TheFirstStepOfTheSceneWaitsForItsInitialDelay) {
    start(steps_scene());
    walk(true);
    auto steps = run(60);
    ASSERT_FALSE(steps.empty());
    // 0.35 s counted down from the first frame; the body is fast enough well before.
    float delay = 0.35f - 0.02f;
    std::uint64_t expected = 2;
    while (delay > 0) {
        delay -= 0.02f;
        ++expected;
    }
    EXPECT_EQ(steps[0].frame, expected);
}

TEST_F(FootstepSounds, WhilePausedNothingPlaysAndTheCountdownStands) {
    start(steps_scene());
    walk(true);
    w.step(30);
    auto steps = run(60);
    ASSERT_GE(steps.size(), 1u);
    const std::uint64_t last = steps.back().frame;
    // Run to 5 frames after that step, then pause for 100 frames.
    w.step(static_cast<int>(last + 5 - w.frame()));
    GameGlobals::of(w.tw().world()).playerDisabled = true;
    EXPECT_TRUE(run(100).empty());
    GameGlobals::of(w.tw().world()).playerDisabled = false;
    auto after = run(60);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[0].frame, last + static_cast<std::uint64_t>(step_gap_frames()) + 100);
}

struct SpeedCase {
    const char* name;
    float max_speed;
    bool steps;
};

TEST_F(FootstepSounds, OnlySpeedsAboveTwoTenthsSoundSteps) {
    // On flat ground the body walks at exactly its motor's top speed.
    const SpeedCase cases[] = {
        {"exactly 0.2", 0.2f, false},
        {"the next float above 0.2", std::nextafter(0.2f, 1.0f), true},
        {"slow walk", 0.1f, false},
        {"walk", 6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(steps_scene(c.max_speed));
        walk(true);
        auto& body = w.get<CharacterBody>("Player");
        w.step(40);  // up to speed
        float slowest = 100, fastest = 0;
        std::size_t heard = 0;
        for (int i = 0; i < 100; ++i) {
            heard += run(1).size();
            slowest = std::min(slowest, glm::length(body.velocity()));
            fastest = std::max(fastest, glm::length(body.velocity()));
        }
        // The speed the behaviour compares is the motor's top speed, to the last bit.
        ASSERT_EQ(slowest, c.max_speed);
        ASSERT_EQ(fastest, c.max_speed);
        if (c.steps) {
            EXPECT_GE(heard, 3u);
        } else {
            EXPECT_EQ(heard, 0u);
        }
    }
}

TEST_F(FootstepSounds, TheFirstStepAfterLandingComesAtOnce) {
    start(steps_scene(1.5f, 1.5f));
    walk(true);
    auto& body = w.get<CharacterBody>("Player");
    std::uint64_t landed = 0;
    std::vector<Step> steps;
    for (int i = 0; i < 120 && steps.empty(); ++i) {
        steps = run(1);
        if (!landed && body.grounded()) landed = w.frame();
        if (!landed) {
            EXPECT_TRUE(steps.empty());  // fast, but in the air
            EXPECT_GT(glm::length(body.velocity()), 0.2f);
        }
    }
    ASSERT_GT(landed, 10u);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps[0].frame, landed);
}

TEST_F(FootstepSounds, SpeedIsTheRegisteredPlayerBodysAndGroundIsItsOwn) {
    auto objects = steps_objects();
    objects.push_back(R"({"name": "Standing", "position": [5, 0, 5], "components": [
        {"type": "CharacterBody"}, {"type": "Footsteps"}]})");
    start(scene::with(objects));
    // Both share the step sources: only the standing one's steps are counted.
    w.object("Player").get<player::Footsteps>()->set_enabled(false);
    walk(true);
    auto steps = run(200);
    EXPECT_GE(steps.size(), 5u);  // the standing body steps with the walking player's speed

    GameGlobals::of(w.tw().world()).playerCharacterController = w.object("Standing").get<CharacterBody>();
    EXPECT_TRUE(run(100).empty());
}

TEST_F(FootstepSounds, WithoutTheStepHolderNothingIsHeard) {
    w.load(steps_scene());  // GameGlobals::sounds left empty
    GameGlobals::of(w.tw().world()).playerCharacterController = w.object("Player").get<CharacterBody>();
    walk(true);
    w.step(100);
    EXPECT_TRUE(w.heard().empty());
    EXPECT_TRUE(w.tw().logged(R"(missing reference in Footsteps.on_first_frame on "Player": GameGlobals.sounds)"));
}

// ---- footsteps ----

std::string simple_scene(const std::string& clip = scene::kShortClip) {
    return scene::with({scene::kFloor, R"({"name": "Player", "components": [{"type": "CharacterBody"}, {"type": "CharacterMotor"},
        {"type": "plain/FPSInputController"}, {"type": "footsteps", "a": "Player/Step"}], "children": [
        {"name": "Step", "components": [)" + scene::source(clip) + "]}]}"});
}

class SimpleSteps : public PlayerTest {};

/// Frames from a countdown of 1 to the next allowed step, in fixed steps of 0.02 s.
int countdown_frames() {
    float t = 1;
    int frames = 0;
    while (t > 0) {
        t -= 0.02f;
        ++frames;
    }
    return frames;
}

TEST_F(SimpleSteps, TheCountdownRunsInFixedStepsWhateverTheFrameTime) {
    for (double dt : {0.02, 0.04}) {
        SCOPED_TRACE(dt);
        PlayerWorld w(dt);
        w.load(simple_scene());
        w.on_input([](Input& in, std::uint64_t) { in.set_axis(Axis::Vertical, 1); });
        w.step(300);
        const auto steps = w.heard_from("Player/Step");
        ASSERT_GE(steps.size(), 3u);
        // 1 - 0.02 per frame whatever the frame time: the same frames from the start and between steps.
        EXPECT_EQ(steps[0].frame, static_cast<std::uint64_t>(countdown_frames()) + 1);
        for (std::size_t i = 1; i < steps.size(); ++i)
            EXPECT_EQ(steps[i].frame - steps[i - 1].frame, static_cast<std::uint64_t>(countdown_frames()));
    }
    EXPECT_EQ(countdown_frames(), 51);  // 50 × 0.02f leaves a trace above 0
}

TEST_F(SimpleSteps, NeverRestartsItsSoundWhileItPlays) {
    PlayerWorld w;
    w.load(simple_scene(scene::kLongClip));
    w.on_input([](Input& in, std::uint64_t) { in.set_axis(Axis::Vertical, 1); });
    w.step(400);
    const auto steps = w.heard_from("Player/Step");
    ASSERT_GE(steps.size(), 2u);
    for (std::size_t i = 1; i < steps.size(); ++i) {
        // The countdown allows a step after 51 frames; the 2 s clip holds the next one to its end.
        EXPECT_GE(steps[i].frame - steps[i - 1].frame, 100u);
        EXPECT_LE(steps[i].frame - steps[i - 1].frame, 101u);
    }
}

TEST_F(SimpleSteps, AfterStandingStillTheFirstStepComesAtOnce) {
    PlayerWorld w;
    w.load(simple_scene());
    w.on_input([](Input& in, std::uint64_t f) { in.set_axis(Axis::Vertical, f > 150 ? 1.0f : 0.0f); });
    w.step(150);
    EXPECT_TRUE(w.heard_from("Player/Step").empty());
    auto& body = w.get<CharacterBody>("Player");
    std::uint64_t fast = 0;
    while (!fast && w.frame() < 200) {
        w.step();
        if (glm::length(body.velocity()) > 0.2f) fast = w.frame();
    }
    w.step(5);
    const auto steps = w.heard_from("Player/Step");
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps[0].frame, fast);
}

// ---- breathing ----

class Breathing : public PlayerTest {
protected:
    void start(const std::string& breath = R"([{"path": "Breath", "index": 0}, {"path": "Breath", "index": 1}])") {
        w.load(scene::with({R"({"name": "Breath", "components": [)" + scene::source() + ", " + scene::source() + "]}",
                            R"({"name": "Player", "components": [{"type": "BreathContoller", "breath": )" + breath + "}]}"}));
    }
    float stored() { return core::get(w->prefs(), core::keys::breather_sound); }
    AudioSource& breath(int i) { return *w.object("Breath").get_all<AudioSource>()[static_cast<std::size_t>(i)]; }
    PlayerWorld w;
};

TEST_F(Breathing, BreathsComeEveryThreeSecondsFromOneSecondAtTheStoredVolume) {
    core::set(w->prefs(), core::keys::breather_sound, 0.6f);
    core::set(w->prefs(), core::keys::spiders, 1);
    start();
    w.step();
    // The first frame resets both keys.
    EXPECT_FLOAT_EQ(stored(), 0.1f);
    EXPECT_EQ(core::get(w->prefs(), core::keys::spiders), 0);
    w.tw().run_for(11);
    const auto breaths = w.heard_from("Breath");
    ASSERT_EQ(breaths.size(), 4u);
    // Scheduled in the first frame (0.02 s): 1 s later, then every 3 s.
    const double t0 = 0.02;
    for (std::size_t i = 0; i < breaths.size(); ++i) EXPECT_NEAR(breaths[i].time, t0 + 1 + 3.0 * i, 1e-9) << i;
    EXPECT_EQ(breaths[1].frame - breaths[0].frame, 150u);
    // Only the first source breathes; both carry the stored volume.
    EXPECT_FLOAT_EQ(breath(0).volume(), 0.1f);
    EXPECT_FLOAT_EQ(breath(1).volume(), 0.1f);
}

TEST_F(Breathing, AVolumeWrittenBetweenBreathsIsHeardFromTheNextBreath) {
    start();
    w.step();
    auto& b0 = breath(0);
    // First breath at frame 51 (1 s after the first frame).
    w.step(50);
    ASSERT_EQ(w.heard_from("Breath").size(), 1u);
    EXPECT_EQ(w.heard_from("Breath")[0].frame, 51u);
    EXPECT_FLOAT_EQ(b0.volume(), 0.1f);
    w.step(25);
    core::set(w->prefs(), core::keys::breather_sound, 0.45f);
    // The breath already sounding and the frames up to the next breath keep 0.1.
    for (int i = 0; i < 124; ++i) {
        w.step();
        ASSERT_EQ(w.heard_from("Breath").size(), 1u);
        EXPECT_FLOAT_EQ(b0.volume(), 0.1f);
    }
    w.step();  // frame 201: the second breath
    ASSERT_EQ(w.heard_from("Breath").size(), 2u);
    EXPECT_FLOAT_EQ(b0.volume(), 0.45f);
    EXPECT_FLOAT_EQ(breath(1).volume(), 0.45f);
    EXPECT_TRUE(b0.is_playing());
    EXPECT_FALSE(breath(1).is_playing());
}

TEST_F(Breathing, AOneElementListStillBreathesButSetsNoSecondVolume) {
    start(R"([{"path": "Breath", "index": 0}])");
    breath(1).set_volume(0.9f);
    w.step();
    core::set(w->prefs(), core::keys::breather_sound, 0.3f);
    w.step(50);
    EXPECT_EQ(w.heard_from("Breath").size(), 1u);
    EXPECT_FLOAT_EQ(breath(0).volume(), 0.3f);
    EXPECT_FLOAT_EQ(breath(1).volume(), 0.9f);
    bool reported = false;
    for (const auto& t : w.tw().log_texts()) reported |= t.find("element 1 of breath") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(Breathing, NoBreathsWhileItsObjectIsSwitchedOffAndTheBeatGoesOnWhenSwitchedOn) {
    start();
    w.step(100);  // the first breath at frame 51
    w.object("Player").set_active(false);
    w.step(300);  // the breaths due at frames 201 and 351 stay silent
    ASSERT_EQ(w.heard_from("Breath").size(), 1u);
    EXPECT_FALSE(breath(0).is_playing());
    w.object("Player").set_active(true);
    w.step(101);
    const auto breaths = w.heard_from("Breath");
    ASSERT_EQ(breaths.size(), 2u);
    EXPECT_EQ(breaths[0].frame, 51u);
    EXPECT_EQ(breaths[1].frame, 501u);  // on the beat of the first frame's schedule
}

TEST_F(Breathing, NoBreathsWhileTimeStandsStill) {
    start();
    w.step();
    w->time().set_scale(0);
    w.step(300);
    EXPECT_TRUE(w.heard_from("Breath").empty());
    w->time().set_scale(1);
    w.step(50);
    EXPECT_EQ(w.heard_from("Breath").size(), 1u);
}

}  // namespace
}  // namespace dh::test
