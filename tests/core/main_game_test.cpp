/*
 * Runs the game's state machine on a small play scene, frame by frame, and checks what each state
 * leaves in the world. Creation fills the registry and sets INIT; the fade-in leads to MAIN, from
 * which Escape leads to PAUSE and the game-over flag to GAME_OVER. A second Escape in PAUSE leads
 * to END and a quit request. Tests feed input for single frames or write the registry's flags,
 * then step and read state, active objects, light and sounds. Expected values are summed in the
 * same float steps as the game, so exact comparison holds.
 */
#include <gtest/gtest.h>

#include "core/HUDDisplay.h"
#include "core/MainGame.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/character_body.h"
#include "platform/render/light.h"
#include "tests/core/core_fixture.h"

namespace dh::test {
namespace {

using core::GameGlobals;
using core::MainGameState;

// Kept as a float on purpose: expected alphas and intensities are added up from it and compared
// with EXPECT_EQ, so a double here would round differently and break the exact matches.
constexpr float kDt = 0.02f;

// Gives the tests short names for the scene's parts. The accessors look the object up on each
// call, so they stay right after a test loads another scene.
class MainGameTest : public CoreTest {
protected:
    // Loading runs creation but no frame, so a test body starts in INIT with the registry already
    // filled.
    void SetUp() override { load(play_scene()); }

    core::MainGame& game() { return tw.get<core::MainGame>("MainCamera"); }
    core::HUDDisplay& hud() { return tw.get<core::HUDDisplay>("MainCamera"); }
    CharacterBody& body() { return tw.get<CharacterBody>("Player"); }
    Light& ambient() { return tw.get<Light>("MainCamera/playerAmbientLight"); }
    // Index 0 is the sound heard when the flashlight goes on, index 1 when it goes off. The index
    // is not checked, so the scene must hold both sources on this one object.
    AudioSource& sound(int i) { return *tw.object("Sounds/flashlight").get_all<AudioSource>()[i]; }
    // Read from the world's registry rather than from MainGame, so it also works in a scene that
    // has no MainGame.
    MainGameState state() { return GameGlobals::of(tw.world()).mainGameState; }

    /// Frames from the scene's start to the first frame run in MAIN: the INIT frame, the hold
    /// and the fade, each counted in float steps of the frame time as the game counts them.
    static int frames_to_play() { return 1 + 2 * frames_to_fall(1, 1, kDt, 0, true); }
    // The count runs from the scene's start. Called after some frames have already passed, it ends
    // that many frames further into MAIN. A failed assertion here leaves only this helper, and the
    // calling test goes on.
    void reach_play() {
        tw.step(frames_to_play());
        ASSERT_EQ(state(), MainGameState::MAIN);
    }
};

// No frame is stepped in this test, so everything it reads was set during creation alone.
TEST_F(MainGameTest, CreationFillsTheRegistryFromTheScene) {
    EXPECT_EQ(GameGlobals::of(tw.world()).mainCamera.get(), &tw.object("MainCamera"));
    EXPECT_EQ(GameGlobals::of(tw.world()).mainCameraTransform.get(), &tw.object("MainCamera").placement());
    EXPECT_EQ(GameGlobals::of(tw.world()).mainGame.get(), &game());
    EXPECT_EQ(GameGlobals::of(tw.world()).main.get(), &tw.object("Main"));
    EXPECT_EQ(GameGlobals::of(tw.world()).player.get(), &tw.object("Player"));
    EXPECT_EQ(GameGlobals::of(tw.world()).playerRefPosLeft.get(), &tw.object("Player/refLeft").placement());
    EXPECT_EQ(GameGlobals::of(tw.world()).playerRefPosRight.get(), &tw.object("Player/refRight").placement());
    EXPECT_EQ(GameGlobals::of(tw.world()).playerRefPosFront.get(), &tw.object("Player/refFront").placement());
    EXPECT_EQ(GameGlobals::of(tw.world()).playerRefPosBack.get(), &tw.object("Player/refBack").placement());
    EXPECT_EQ(GameGlobals::of(tw.world()).hudDisplay.get(), &hud());
    EXPECT_EQ(GameGlobals::of(tw.world()).sounds.get(), &tw.object("Sounds"));
    EXPECT_EQ(GameGlobals::of(tw.world()).playerCharacterController.get(), &body());
    EXPECT_EQ(GameGlobals::of(tw.world()).flashlight.get(), &tw.object("MainCamera/null/flashlight"));
    EXPECT_EQ(GameGlobals::of(tw.world()).shockEffects.get(), &tw.object("ShockEffects"));
    // An assertion rather than an expectation, since the next lines index both entries.
    ASSERT_EQ(game().flashlightSounds.size(), 2u);
    EXPECT_EQ(game().flashlightSounds[0].get(), &sound(0));
    EXPECT_EQ(game().flashlightSounds[1].get(), &sound(1));

    // The starting flags matter because the registry belongs to the world and outlives a scene;
    // creation has to set them afresh.
    EXPECT_EQ(state(), MainGameState::INIT);
    EXPECT_FALSE(GameGlobals::of(tw.world()).gameOver);
    EXPECT_FALSE(GameGlobals::of(tw.world()).flashlightActive);
    EXPECT_FALSE(GameGlobals::of(tw.world()).playerDisabled);
    // The scene switches the ambient light off and the flashlight on; creation turns them round.
    EXPECT_TRUE(active("MainCamera/playerAmbientLight"));
    EXPECT_FALSE(active("MainCamera/null/flashlight"));
    EXPECT_TRUE(body().detect_collisions());
    // The scene's intensity of 0.8 is kept both as the ceiling of the later ramp and as its
    // current value, so play begins at full light and not at 0.
    EXPECT_EQ(game().ambientLightMax, 0.8f);
    EXPECT_EQ(game().ambientLightIntens, 0.8f);
}

// Guards the lookup against object order: when MainGame is created first, the camera, HUD and
// player come later in the file, yet the registry must still be complete.
TEST_F(MainGameTest, MainGameOnTheFirstObjectOfTheFileFindsEveryObjectAfterIt) {
    // As the sandbox has it: MainGame on "Main", the first object, ahead of the camera and its HUD.
    nlohmann::json doc = play_scene();
    // The camera's own MainGame goes first, so that the one added to "Main" is the only one
    // writing the registry.
    remove_component(doc, "MainCamera", "MainGame");
    // A copy, not a reference: the original entry is erased below before the copy is inserted at
    // the front.
    nlohmann::json main = object_at(doc, "Main");
    main["components"] = nlohmann::json::array({{{"type", "MainGame"}}});
    remove_object(doc, "Main");
    doc["objects"].insert(doc["objects"].begin(), main);
    // Confirms the rearranged document really has the order under test; otherwise the rest could
    // pass without proving anything.
    ASSERT_EQ(doc["objects"][0]["name"], "Main");
    load(doc);

    auto& game = tw.get<core::MainGame>("Main");
    EXPECT_EQ(GameGlobals::of(tw.world()).mainGame.get(), &game);
    EXPECT_EQ(GameGlobals::of(tw.world()).main.get(), &tw.object("Main"));
    EXPECT_EQ(GameGlobals::of(tw.world()).mainCamera.get(), &tw.object("MainCamera"));
    EXPECT_EQ(GameGlobals::of(tw.world()).hudDisplay.get(), &hud());
    EXPECT_EQ(GameGlobals::of(tw.world()).player.get(), &tw.object("Player"));
    EXPECT_EQ(GameGlobals::of(tw.world()).playerRefPosBack.get(), &tw.object("Player/refBack").placement());
    EXPECT_EQ(GameGlobals::of(tw.world()).playerCharacterController.get(), &body());
    EXPECT_EQ(GameGlobals::of(tw.world()).sounds.get(), &tw.object("Sounds"));
    ASSERT_EQ(game.flashlightSounds.size(), 2u);
    EXPECT_EQ(game.flashlightSounds[1].get(), &sound(1));
    EXPECT_EQ(GameGlobals::of(tw.world()).flashlight.get(), &tw.object("MainCamera/null/flashlight"));
    EXPECT_EQ(GameGlobals::of(tw.world()).shockEffects.get(), &tw.object("ShockEffects"));
    EXPECT_FALSE(active("MainCamera/null/flashlight"));
    EXPECT_TRUE(active("MainCamera/playerAmbientLight"));
    EXPECT_EQ(game.ambientLightMax, 0.8f);
    EXPECT_TRUE(body().detect_collisions());
    // A reference that was looked up too early would show as a log line, even where no expectation
    // above covers it.
    for (const auto& line : tw.log_texts()) EXPECT_EQ(line.find("missing reference"), std::string::npos) << line;

    // MainGame runs before the HUD in every frame: play begins with the fade screen gone.
    tw.step(frames_to_play());
    // The HUD must see the end of the fade in the same frame as the state machine, whichever of
    // the two runs first.
    EXPECT_EQ(state(), MainGameState::MAIN);
    EXPECT_FALSE(active("MainCamera/fadeScreen"));
}

// The pointer is visible and unlocked in the development host, hidden and locked elsewhere.
TEST_F(MainGameTest, PointerIsFreeOnlyInsideTheDevelopmentHost) {
    for (bool development : {true, false}) {
        SCOPED_TRACE(development);
        tw->app().set_development(development);
        // Both settings start as the opposite of what is expected, so the test passes only if
        // loading the scene changes them. With development true, visible starts false and must
        // become true.
        tw->input().set_pointer_visible(!development);
        tw->input().set_pointer_locked(development);
        load(play_scene());
        EXPECT_EQ(tw->input().pointer_visible(), development);
        EXPECT_EQ(tw->input().pointer_locked(), !development);
    }
}

TEST_F(MainGameTest, FadeScreenStaysOpaqueForOneSecondThenClearsOverOneSecondBeforePlayBegins) {
    // The timer falls from 1 at 1 a second, about 50 frames of 0.02 s. It is counted in float
    // steps because rounding can move the end by a frame.
    const int hold = frames_to_fall(1, 1, kDt, 0, true);
    const int fade = hold;
    // The fade screen covers the very first frame.
    tw.step();
    EXPECT_EQ(state(), MainGameState::FADE_IN);
    EXPECT_TRUE(active("MainCamera/fadeScreen"));
    EXPECT_EQ(tint("MainCamera/fadeScreen"), (Color{1, 1, 1, 1}));
    // Opaque for one second: the hold ends in the frame in which its timer reaches 0.
    for (int i = 1; i <= hold; ++i) {
        tw.step();
        ASSERT_EQ(tint("MainCamera/fadeScreen").a, 1.0f) << "hold frame " << i;
        ASSERT_EQ(state(), MainGameState::FADE_IN);
    }
    // One second of frame time, give or take the float steps, after the INIT frame.
    EXPECT_NEAR(hold * kDt, 1.0, 1.5 * kDt);
    // The first step left INIT, and the hold followed it, hence 1 + hold frames so far.
    EXPECT_EQ(tw->time().frame(), static_cast<std::uint64_t>(1 + hold));
    // Then clears linearly in one second; play begins in the frame in which it reaches 0.
    float expected = 1;
    // Stops one frame short of the end, because the last fade frame already changes the state and
    // is checked on its own below.
    for (int i = 1; i < fade; ++i) {
        tw.step();
        // Subtracted step by step, 1 to 0.98 to 0.96, instead of computed as 1 - i * kDt, which
        // would round differently and fail the exact comparison.
        expected -= kDt;
        ASSERT_EQ(tint("MainCamera/fadeScreen").a, expected) << "fade frame " << i;
        ASSERT_TRUE(active("MainCamera/fadeScreen"));
        ASSERT_EQ(state(), MainGameState::FADE_IN);
    }
    // The frame that brings alpha to 0 both hides the screen and enters MAIN; there is no extra
    // frame between them.
    tw.step();
    EXPECT_EQ(state(), MainGameState::MAIN);
    // The component's own copy of the state must follow the registry's in the same frame.
    EXPECT_EQ(game().debugGameState, MainGameState::MAIN);
    EXPECT_FALSE(active("MainCamera/fadeScreen"));
    EXPECT_EQ(tw->time().frame(), static_cast<std::uint64_t>(frames_to_play()));
}

TEST_F(MainGameTest, FlashlightSwitchDoesNothingDuringTheFadeIn) {
    // 10 frames, then 1 with the key, then the remaining count less 11: the test ends exactly on
    // the first MAIN frame, so a press that was stored and acted on late would show.
    tw.step(10);
    frame_with(Key::F);
    tw.step(frames_to_play() - 11);
    EXPECT_FALSE(GameGlobals::of(tw.world()).flashlightActive);
    EXPECT_FALSE(active("MainCamera/null/flashlight"));
    EXPECT_FALSE(sound(0).is_playing());
    EXPECT_FALSE(sound(1).is_playing());
    EXPECT_EQ(ambient().intensity, 0.8f);
}

// Covers the whole way out of play: MAIN to PAUSE to END to the quit request.
TEST_F(MainGameTest, EscapePausesAndAnotherEscapeCoversTheScreenAndQuitsOnTheNextFrame) {
    reach_play();
    frame_with(Key::Escape);
    EXPECT_EQ(state(), MainGameState::PAUSE);
    EXPECT_EQ(tw->time().scale(), 0.0f);
    EXPECT_FALSE(active("Player"));
    EXPECT_TRUE(GameGlobals::of(tw.world()).playerDisabled);
    // The pausing frame still runs the player control: the body stops meeting anything.
    EXPECT_FALSE(body().detect_collisions());
    EXPECT_FALSE(active("MainCamera/exitGame"));

    // The exit screen appears one frame after the state changes, so it is still hidden in the
    // pausing frame and needs this step.
    tw.step();
    EXPECT_TRUE(active("MainCamera/exitGame"));
    EXPECT_EQ(game().debugGameState, MainGameState::PAUSE);
    tw.step(20);  // stays paused with no input
    EXPECT_EQ(state(), MainGameState::PAUSE);
    EXPECT_TRUE(active("MainCamera/exitGame"));

    // The second press must undo the pause's zero time scale and swap the exit screen for an
    // opaque fade screen before anything quits.
    frame_with(Key::Escape);
    EXPECT_EQ(state(), MainGameState::END);
    EXPECT_EQ(tw->time().scale(), 1.0f);
    EXPECT_FALSE(active("MainCamera/exitGame"));
    EXPECT_TRUE(active("MainCamera/fadeScreen"));
    EXPECT_EQ(tint("MainCamera/fadeScreen").a, 1.0f);
    // END lasts one frame before the request, so that the covered screen is in place first.
    EXPECT_FALSE(tw->app().quit_requested());
    tw.step();
    EXPECT_TRUE(tw->app().quit_requested());
}

TEST_F(MainGameTest, AnyOtherKeyOrButtonResumesPlay) {
    struct Case {
        const char* name;
        // Takes the fixture as a parameter, so the table's lambdas capture nothing and run against
        // whichever test object is passed in.
        std::function<void(MainGameTest&)> press;
    };
    const Case cases[] = {
        {"key Q", [](MainGameTest& t) { t.press(Key::Q); }},
        {"key Space", [](MainGameTest& t) { t.press(Key::Space); }},
        {"key F", [](MainGameTest& t) { t.press(Key::F); }},
        {"pointer button", [](MainGameTest& t) { t.press_pointer(0); }},
        {"controller button", [](MainGameTest& t) { t.press_pad(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh scene, which also resets the registry's state and flags
        // left by the case before.
        load(play_scene());
        reach_play();
        frame_with(Key::Escape);
        // Several frames of pause first, so the resume is tested from a settled pause with the
        // exit screen up.
        tw.step(5);
        c.press(*this);
        tw.step();
        EXPECT_EQ(state(), MainGameState::MAIN);
        EXPECT_EQ(tw->time().scale(), 1.0f);
        EXPECT_TRUE(active("Player"));
        EXPECT_FALSE(GameGlobals::of(tw.world()).playerDisabled);
        EXPECT_FALSE(active("MainCamera/exitGame"));
        // The resuming key is not seen by the play state: F does not switch the flashlight.
        EXPECT_FALSE(GameGlobals::of(tw.world()).flashlightActive);
        // Collisions come back with the player control, which runs again only in the frame after
        // the resuming one.
        tw.step();
        EXPECT_TRUE(body().detect_collisions());
    }
}

TEST_F(MainGameTest, PauseFreezesTheAmbientLightRamp) {
    reach_play();
    // On and off again: the first press drops the ambient light to 0 and the second starts its
    // climb, so there is a moving value to freeze.
    frame_with(Key::F);
    frame_with(Key::F);
    tw.step(10);
    // 11 steps of 0.005 so far, about 0.055: one in the frame of the second press and 10 after it.
    const float before = ambient().intensity;
    frame_with(Key::Escape);
    // The pausing frame itself still adds one step of frame time.
    const float paused = ambient().intensity;
    EXPECT_EQ(paused, before + 0.25f * kDt);
    // Frames still run while paused, but with a frame time of 0 each adds nothing to the ramp.
    tw.step(50);
    EXPECT_EQ(tw->time().delta(), 0.0f);
    EXPECT_EQ(ambient().intensity, paused);
}

// The toggle flips the flag that also selects the sound, so reading it after the flip would play
// the wrong one. Off before the press means sound 0, on before it means sound 1.
TEST_F(MainGameTest, FlashlightSoundIsChosenFromTheStateBeforeTheToggle) {
    reach_play();
    frame_with(Key::F);
    EXPECT_TRUE(GameGlobals::of(tw.world()).flashlightActive);
    EXPECT_TRUE(active("MainCamera/null/flashlight"));
    EXPECT_FALSE(active("MainCamera/playerAmbientLight"));
    EXPECT_TRUE(sound(0).is_playing());
    EXPECT_FALSE(sound(1).is_playing());
    // The ambient light goes out at once.
    EXPECT_EQ(ambient().intensity, 0.0f);

    // Stopped by hand so that the later check on sound 0 can only fail if the second press starts
    // it again.
    sound(0).stop();
    tw.step(5);
    frame_with(Key::F);
    EXPECT_FALSE(GameGlobals::of(tw.world()).flashlightActive);
    EXPECT_FALSE(active("MainCamera/null/flashlight"));
    EXPECT_TRUE(active("MainCamera/playerAmbientLight"));
    EXPECT_FALSE(sound(0).is_playing());
    EXPECT_TRUE(sound(1).is_playing());
}

// The operation a control runs (the phone-VR viewer's button) is the F key's switch, with the
// key's sounds and one state with it, and like the key it acts only while play runs.
TEST_F(MainGameTest, TheFlashlightOperationSwitchesAsFDoesAndOnlyDuringPlay) {
    tw.step(10);
    // Called between frames, the operation acts at once; the checks after each call need no step.
    game().switchFlashlight();
    EXPECT_FALSE(GameGlobals::of(tw.world()).flashlightActive) << "during the fade-in";
    // The call used no frame, so 10 are subtracted here and not 11 as with a key press.
    tw.step(frames_to_play() - 10);
    ASSERT_EQ(state(), MainGameState::MAIN);
    game().switchFlashlight();
    EXPECT_TRUE(GameGlobals::of(tw.world()).flashlightActive);
    EXPECT_TRUE(active("MainCamera/null/flashlight"));
    EXPECT_FALSE(active("MainCamera/playerAmbientLight"));
    EXPECT_TRUE(sound(0).is_playing());
    // Were the operation to keep its own state, this press would switch the light on again instead
    // of off.
    frame_with(Key::F);
    EXPECT_FALSE(GameGlobals::of(tw.world()).flashlightActive) << "F and the operation share one state";
    EXPECT_TRUE(sound(1).is_playing());

    frame_with(Key::Escape);
    ASSERT_EQ(state(), MainGameState::PAUSE);
    game().switchFlashlight();
    EXPECT_FALSE(GameGlobals::of(tw.world()).flashlightActive) << "while paused";
    // Resumes play without touching the flashlight, so that the game-over case starts from a known
    // off state.
    frame_with(Key::Space);
    ASSERT_EQ(state(), MainGameState::MAIN);
    GameGlobals::of(tw.world()).gameOver = true;
    // Setting the flag does not change the state by itself; a frame of MAIN has to see it.
    tw.step();
    ASSERT_EQ(state(), MainGameState::GAME_OVER);
    game().switchFlashlight();
    EXPECT_FALSE(GameGlobals::of(tw.world()).flashlightActive) << "after game over";
}

// The controller's flashlight button (the named button "Flashlight") is F's switch: one state
// with the key, one toggle when both go down in a frame, nothing outside play.
TEST_F(MainGameTest, TheControllersFlashlightButtonSwitchesAsFDoes) {
    // The feed below captures these by reference, so changing them between steps changes the input
    // of the next frame.
    bool button = false, f = false, esc = false;
    tw->set_input_feed([&](World& w) {
        w.input().set_button(Button::Flashlight, button);
        w.input().set_key(Key::F, f);
        w.input().set_key(Key::Escape, esc);
    });
    // One frame with the inputs down, then one with them up, so that every call counts as a new
    // press. Without the release, a second call in a row would look like a held button.
    auto frame = [&](bool with_button, bool with_f, bool with_esc = false) {
        button = with_button;
        f = with_f;
        esc = with_esc;
        tw.step();
        button = f = esc = false;
        tw.step();
    };
    frame(true, false);
    EXPECT_FALSE(GameGlobals::of(tw.world()).flashlightActive) << "during the fade-in";
    // Two frames have already run, so this ends two frames into MAIN, which makes no difference to
    // what follows.
    reach_play();
    frame(true, false);
    EXPECT_TRUE(GameGlobals::of(tw.world()).flashlightActive);
    EXPECT_TRUE(active("MainCamera/null/flashlight"));
    EXPECT_FALSE(active("MainCamera/playerAmbientLight"));
    EXPECT_TRUE(sound(0).is_playing());
    frame(false, true);
    EXPECT_FALSE(GameGlobals::of(tw.world()).flashlightActive) << "F and the button share one state";
    // Two toggles in this frame would cancel out and leave the light off, so ending on proves
    // there was one.
    frame(true, true);
    EXPECT_TRUE(GameGlobals::of(tw.world()).flashlightActive) << "both in one frame switch once";
    frame(true, false);
    EXPECT_FALSE(GameGlobals::of(tw.world()).flashlightActive);
    EXPECT_TRUE(sound(1).is_playing());

    // The release frame that follows must leave the pause standing, since only a new press
    // resumes.
    frame(false, false, true);
    ASSERT_EQ(state(), MainGameState::PAUSE);
    frame(true, false);
    EXPECT_EQ(state(), MainGameState::MAIN) << "the button resumes as any key does";
    EXPECT_FALSE(GameGlobals::of(tw.world()).flashlightActive) << "the resuming press switches nothing";
}

TEST_F(MainGameTest, AmbientLightClimbsBackFromZeroToItsCreationTimeIntensity) {
    reach_play();
    EXPECT_EQ(ambient().intensity, 0.8f);  // full strength when play begins
    frame_with(Key::F);
    // The ambient light must not start to climb while the flashlight is on, however long that
    // lasts.
    tw.step(30);
    EXPECT_EQ(ambient().intensity, 0.0f);
    frame_with(Key::F);
    // From 0 at 0.25 a second, in float steps of the frame time, capped at 0.8.
    float expected = 0.25f * kDt;
    // The frame that switches the flashlight off already adds the first step, 0.25 * 0.02 = 0.005.
    EXPECT_EQ(ambient().intensity, expected);
    int frames = 1;
    // Follows the ramp to its cap: 0.8 / 0.005 is about 160 frames, or 3.2 s, give or take one for
    // float rounding.
    while (expected < 0.8f) {
        tw.step();
        ++frames;
        expected += 0.25f * kDt;
        // The uncapped sum may step past 0.8 in the last frame, where the light must read exactly
        // 0.8.
        ASSERT_EQ(ambient().intensity, expected >= 0.8f ? 0.8f : expected) << "frame " << frames;
        ASSERT_LE(ambient().intensity, 0.8f);
    }
    EXPECT_NEAR(frames * kDt, 0.8 / 0.25, 1.5 * kDt);
    // Further frames must not push the light past the cap.
    tw.step(100);
    EXPECT_EQ(ambient().intensity, 0.8f);
}

TEST_F(MainGameTest, GameOverStopsThePlayerControlAndKeepsTheLastAmbientIntensity) {
    reach_play();
    frame_with(Key::F);
    frame_with(Key::F);
    tw.step(20);
    // Set from outside, as a flag that the state machine picks up in its next MAIN frame.
    GameGlobals::of(tw.world()).gameOver = true;
    tw.step();
    EXPECT_EQ(state(), MainGameState::GAME_OVER);
    // The frame that sees the flag still runs the control: 22 steps of the ramp in all.
    float last = 0;
    // 1 step in the frame of the second press, 20 after it and 1 in the frame that sees the flag:
    // about 0.11, added in a loop to round as the game does.
    for (int i = 0; i < 22; ++i) last += 0.25f * kDt;
    EXPECT_EQ(ambient().intensity, last);
    tw.step(10);
    // Neither this press nor the frames around it may move the light or the flashlight once the
    // state is GAME_OVER.
    frame_with(Key::F);
    tw.step(10);
    EXPECT_EQ(state(), MainGameState::GAME_OVER);
    EXPECT_FALSE(GameGlobals::of(tw.world()).flashlightActive);
    EXPECT_FALSE(active("MainCamera/null/flashlight"));
    EXPECT_EQ(ambient().intensity, last);
    // Escape no longer pauses.
    frame_with(Key::Escape);
    EXPECT_EQ(state(), MainGameState::GAME_OVER);
    EXPECT_TRUE(active("Player"));
    EXPECT_EQ(tw->time().scale(), 1.0f);
}

// Game over ends play: the player no longer walks or jumps, whatever is held.
TEST_F(MainGameTest, AfterGameOverThePlayerNeitherWalksNorJumps) {
    nlohmann::json doc = play_scene();
    // The motor and its input controller are added here so that held input really moves the body.
    object_at(doc, "Player")["components"].push_back({{"type", "CharacterMotor"}});
    object_at(doc, "Player")["components"].push_back({{"type", "plain/FPSInputController"}});
    load(doc);
    bool walk = false, jump = false;
    // Runs for each frame's input, so both controls stay held until the flags change.
    tw->set_input_feed([&](World& w) {
        w.input().set_axis(Axis::Vertical, walk ? 1.0f : 0.0f);
        w.input().set_button(Button::Jump, jump);
    });
    reach_play();
    const Vec3 start = tw.object("Player").placement().position();
    walk = true;
    // Half a second of walking shows that the input reaches the motor; without it, standing still
    // later would prove nothing.
    tw.step(25);
    const Vec3 walked = tw.object("Player").placement().position();
    EXPECT_GT(walked.z - start.z, 1.0f) << "walks during play";

    GameGlobals::of(tw.world()).gameOver = true;
    tw.step();
    ASSERT_EQ(state(), MainGameState::GAME_OVER);
    // A short coast is allowed: less than 0.5 along z from the last walking position.
    tw.step(2);
    const Vec3 stopped = tw.object("Player").placement().position();
    EXPECT_LT(stopped.z - walked.z, 0.5f);
    jump = true;
    // Walk is still held here and jump joins it, for a full second.
    tw.step(50);
    const Vec3 after = tw.object("Player").placement().position();
    EXPECT_NEAR(after.x, stopped.x, 1e-4);
    EXPECT_NEAR(after.z, stopped.z, 1e-4);
    // Height gets a wider tolerance than x and z, enough for settling on the ground but not for a
    // jump.
    EXPECT_NEAR(after.y, stopped.y, 0.05) << "no jump";
}

TEST_F(MainGameTest, EscapeInTheFrameThatSeesGameOverPausesAndGameOverFollowsTheResume) {
    reach_play();
    // The flag and the key meet in one MAIN frame. Escape wins, and the flag stays set while
    // paused.
    GameGlobals::of(tw.world()).gameOver = true;
    frame_with(Key::Escape);
    EXPECT_EQ(state(), MainGameState::PAUSE);
    EXPECT_FALSE(active("Player"));
    tw.step();
    frame_with(Key::Q);
    // The resuming frame does not run the play state, so the waiting flag is only acted on in the
    // next frame.
    EXPECT_EQ(state(), MainGameState::MAIN);
    tw.step();
    EXPECT_EQ(state(), MainGameState::GAME_OVER);
    EXPECT_EQ(game().debugGameState, MainGameState::GAME_OVER);
}

TEST_F(MainGameTest, RegistryOutlivesTheSceneAndTheNextMainGameOverwritesIt) {
    reach_play();
    // Leaves the registry in a state unlike a fresh one, with PAUSE and the player disabled, so
    // that a later reset is visible.
    frame_with(Key::Escape);
    GameGlobals::of(tw.world()).gameOver = true;
    // This scene has no MainGame, so nothing rewrites the registry.
    tw.load(R"({"objects": [{"name": "Elsewhere"}]})");
    // The references read as empty once their scene is gone; the flags stay as they were.
    EXPECT_FALSE(GameGlobals::of(tw.world()).player);
    EXPECT_FALSE(GameGlobals::of(tw.world()).hudDisplay);
    EXPECT_EQ(state(), MainGameState::PAUSE);
    EXPECT_TRUE(GameGlobals::of(tw.world()).playerDisabled);
    tw.step(3);  // nothing runs the state machine
    EXPECT_EQ(state(), MainGameState::PAUSE);

    // The pause had set the time scale to 0; the test puts it back by hand before the next scene.
    tw->time().set_scale(1);
    load(play_scene());
    // Read before any frame: creation of the new MainGame alone overwrites the old state and
    // flags.
    EXPECT_EQ(state(), MainGameState::INIT);
    EXPECT_FALSE(GameGlobals::of(tw.world()).gameOver);
    EXPECT_FALSE(GameGlobals::of(tw.world()).playerDisabled);
    EXPECT_EQ(GameGlobals::of(tw.world()).player.get(), &tw.object("Player"));
}

}  // namespace
}  // namespace dh::test
