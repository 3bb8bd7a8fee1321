// The registry belongs to its world: two worlds in one process, or one after another, share
// none of it, and a new world starts from the process-start state without being reset.

#include <gtest/gtest.h>

#include "core/GameGlobals.h"
#include "core/HUDDisplay.h"
#include "core/MainGame.h"
#include "tests/core/core_fixture.h"

namespace dh::test {
namespace {

using core::GameGlobals;
using core::MainGameState;

/// Frames from a play scene's start to its first frame in MAIN (the INIT frame, hold and fade).
int frames_to_play() { return 1 + 2 * frames_to_fall(1, 1, 0.02f, 0, true); }

/// The process-start state: INIT, every reference empty, every flag false.
void expect_clean(const GameGlobals& g) {
    EXPECT_EQ(g.mainGameState, MainGameState::INIT);
    EXPECT_FALSE(g.gameOver);
    EXPECT_FALSE(g.flashlightActive);
    EXPECT_FALSE(g.playerDisabled);
    EXPECT_FALSE(g.mainCamera);
    EXPECT_FALSE(g.mainGame);
    EXPECT_FALSE(g.player);
    EXPECT_FALSE(g.hudDisplay);
    EXPECT_FALSE(g.sounds);
    EXPECT_FALSE(g.flashlight);
}

/// A second world beside the fixture's, with the same modules.
struct OtherWorld {
    OtherWorld() { install_modules(tw.world(), RunOptions{}); }
    GameGlobals& globals() { return GameGlobals::of(tw.world()); }
    TestWorld tw;
};

class RegistryPerWorld : public CoreTest {
protected:
    GameGlobals& globals() { return GameGlobals::of(tw.world()); }
};

TEST_F(RegistryPerWorld, TwoWorldsPlayingAtOnceShareNothing) {
    load(play_scene());
    tw.step(frames_to_play());
    frame_with(Key::F);
    frame_with(Key::Escape);
    ASSERT_EQ(globals().mainGameState, MainGameState::PAUSE);
    ASSERT_TRUE(globals().flashlightActive);

    OtherWorld other;
    expect_clean(other.globals());
    other.tw.load(play_scene().dump());
    EXPECT_EQ(other.globals().mainGame.get(), &other.tw.get<core::MainGame>("MainCamera"));
    other.tw.step(frames_to_play());
    EXPECT_EQ(other.globals().mainGameState, MainGameState::MAIN);
    EXPECT_FALSE(other.globals().flashlightActive);
    EXPECT_FALSE(other.globals().playerDisabled);
    EXPECT_TRUE(other.tw.object("Player").active_self());

    // The first world is still paused, on its own objects.
    EXPECT_EQ(globals().mainGameState, MainGameState::PAUSE);
    EXPECT_TRUE(globals().playerDisabled);
    EXPECT_EQ(globals().player.get(), &tw.object("Player"));
    EXPECT_FALSE(tw.object("Player").active_self());

    // One world's game over is its own.
    other.globals().gameOver = true;
    other.tw.step();
    EXPECT_EQ(other.globals().mainGameState, MainGameState::GAME_OVER);
    frame_with(Key::Q);
    tw.step();
    EXPECT_EQ(globals().mainGameState, MainGameState::MAIN);
    EXPECT_TRUE(globals().flashlightActive);
}

TEST_F(RegistryPerWorld, AWorldAfterAFinishedOneStartsClean) {
    {
        OtherWorld first;
        first.tw.load(play_scene().dump());
        first.tw.step(frames_to_play());
        first.globals().gameOver = true;
        first.tw.step();
        ASSERT_EQ(first.globals().mainGameState, MainGameState::GAME_OVER);
    }
    OtherWorld later;
    expect_clean(later.globals());
    later.tw.load(R"({"objects": [{"name": "Elsewhere"}]})");
    later.tw.step(5);
    expect_clean(later.globals());
    // Its own play scene starts from the fade-in.
    later.tw.load(play_scene().dump());
    later.tw.step();
    EXPECT_EQ(later.globals().mainGameState, MainGameState::FADE_IN);
}

}  // namespace
}  // namespace dh::test
