#include <gtest/gtest.h>

#include "core/HUDDisplay.h"
#include "tests/core/core_fixture.h"

namespace dh::test {
namespace {

constexpr float kDt = 0.02f;

class HUDDisplayTest : public CoreTest {
protected:
    void SetUp() override { load(hud_scene()); }
    core::HUDDisplay& hud() { return tw.get<core::HUDDisplay>("MainCamera"); }
};

TEST_F(HUDDisplayTest, StartsWithTheOpaqueFadeScreenAndEveryOtherOverlayHidden) {
    // Creation hides the game-over screen, the pause prompt and the shock image at once.
    EXPECT_FALSE(active("MainCamera/gameOver"));
    EXPECT_FALSE(active("MainCamera/exitGame"));
    EXPECT_FALSE(active("MainCamera/shockImage"));
    tw.step();
    EXPECT_TRUE(active("MainCamera/fadeScreen"));
    EXPECT_EQ(tint("MainCamera/fadeScreen"), (Color{1, 1, 1, 1}));
    EXPECT_FALSE(active("MainCamera/flashScreen"));
    EXPECT_FALSE(active("MainCamera/shockImage"));
}

TEST_F(HUDDisplayTest, FadeScreenFollowsItsFlagAndValue) {
    struct Case {
        bool show;
        float value;
        bool visible;
    };
    for (const Case c : {Case{true, 0.0f, true}, Case{true, 0.4f, true}, Case{false, 1.0f, false},
                         Case{true, 1.0f, true}}) {
        SCOPED_TRACE(testing::Message() << "show " << c.show << " value " << c.value);
        hud().showFadeScreen = c.show;
        hud().fadeScreenValue = c.value;
        tw.step(3);
        EXPECT_EQ(active("MainCamera/fadeScreen"), c.visible);
        // The value does not change by itself.
        EXPECT_EQ(hud().fadeScreenValue, c.value);
        if (c.visible) {
            EXPECT_EQ(tint("MainCamera/fadeScreen"), (Color{1, 1, 1, c.value}));
        }
    }
}

TEST_F(HUDDisplayTest, PausePromptAndGameOverScreenAreShownExactlyWhileTheirFlagsAreSet) {
    hud().showPause = true;
    tw.step();
    EXPECT_TRUE(active("MainCamera/exitGame"));
    EXPECT_FALSE(active("MainCamera/gameOver"));
    hud().showPause = false;
    hud().showGameOver = true;
    tw.step();
    EXPECT_FALSE(active("MainCamera/exitGame"));
    EXPECT_TRUE(active("MainCamera/gameOver"));
    // Someone else switching the prompt on is undone the next frame.
    tw.object("MainCamera/exitGame").set_active(true);
    tw.step();
    EXPECT_FALSE(active("MainCamera/exitGame"));
}

TEST_F(HUDDisplayTest, FlashStartedAtPointThreeLastsOneSecond) {
    tw.step();
    hud().flashScreenValue = 0.3f;
    hud().showFlashScreen = true;
    const int frames = frames_to_fall(0.3f, 0.3f, kDt, 0, false);
    EXPECT_NEAR(frames * kDt, 1.0, kDt / 2);
    float drawn = 0.3f;
    for (int i = 1; i < frames; ++i) {
        tw.step();
        // Drawn with the value before this frame's decrease: the first frame shows 0.3 in full.
        ASSERT_EQ(tint("MainCamera/flashScreen"), (Color{1, 1, 1, drawn})) << "frame " << i;
        ASSERT_TRUE(active("MainCamera/flashScreen"));
        ASSERT_TRUE(hud().showFlashScreen);
        drawn -= 0.3f * kDt;
    }
    // Hidden in the frame in which the value first drops below 0.
    tw.step();
    EXPECT_FALSE(active("MainCamera/flashScreen"));
    EXPECT_FALSE(hud().showFlashScreen);
    EXPECT_EQ(hud().flashScreenValue, 0.0f);
    tw.step(5);
    EXPECT_FALSE(active("MainCamera/flashScreen"));
    EXPECT_FALSE(hud().showFlashScreen);
}

TEST_F(HUDDisplayTest, ShockStartedAtOneLastsTwoThirdsOfASecondInItsOwnTintIgnoringItsAlpha) {
    tw.step();
    hud().shockImageValue = 1;
    hud().showShockImage = true;
    const int frames = frames_to_fall(1, 1.5f, kDt, 0, false);
    EXPECT_NEAR(frames * kDt, 2.0 / 3.0, kDt);
    tw.step();
    // shockColor is (1, 0.2, 0.1, 0.25): its alpha is not used.
    EXPECT_TRUE(active("MainCamera/shockImage"));
    EXPECT_EQ(tint("MainCamera/shockImage"), (Color{1, 0.2f, 0.1f, 1}));
    tw.step(frames - 2);
    EXPECT_TRUE(active("MainCamera/shockImage"));
    EXPECT_TRUE(hud().showShockImage);
    float drawn = 1;
    for (int i = 1; i < frames - 1; ++i) drawn -= 1.5f * kDt;
    EXPECT_EQ(tint("MainCamera/shockImage").a, drawn);
    tw.step();
    EXPECT_FALSE(active("MainCamera/shockImage"));
    EXPECT_FALSE(hud().showShockImage);
    EXPECT_EQ(hud().shockImageValue, 0.0f);
}

TEST_F(HUDDisplayTest, StartingAFlashAgainOverwritesTheRunningOne) {
    tw.step();
    hud().flashScreenValue = 0.3f;
    hud().showFlashScreen = true;
    tw.step(25);
    hud().flashScreenValue = 0.3f;
    tw.step();
    EXPECT_EQ(tint("MainCamera/flashScreen").a, 0.3f);
    // A whole second again from the restart.
    tw.step(frames_to_fall(0.3f, 0.3f, kDt, 0, false) - 2);
    EXPECT_TRUE(hud().showFlashScreen);
    tw.step();
    EXPECT_FALSE(hud().showFlashScreen);
}

TEST_F(HUDDisplayTest, TimeScaleZeroHoldsARunningFlashAndShock) {
    tw.step();
    hud().flashScreenValue = 0.3f;
    hud().showFlashScreen = true;
    hud().shockImageValue = 1;
    hud().showShockImage = true;
    tw.step(10);
    const float flash = hud().flashScreenValue;
    const float shock = hud().shockImageValue;
    tw->time().set_scale(0);
    tw.step(200);
    EXPECT_EQ(hud().flashScreenValue, flash);
    EXPECT_EQ(hud().shockImageValue, shock);
    EXPECT_EQ(tint("MainCamera/flashScreen").a, flash);
    EXPECT_EQ(tint("MainCamera/shockImage").a, shock);
    EXPECT_TRUE(active("MainCamera/flashScreen"));
    EXPECT_TRUE(active("MainCamera/shockImage"));
    tw->time().set_scale(1);
    tw.step();
    EXPECT_EQ(hud().flashScreenValue, flash - 0.3f * kDt);
    EXPECT_EQ(hud().shockImageValue, shock - 1.5f * kDt);
}

TEST_F(HUDDisplayTest, EachOverlayTintsItsOwnMaterialInstance) {
    tw.step();
    hud().flashScreenValue = 0.3f;
    hud().showFlashScreen = true;
    tw.step();
    auto& fade = tw.get<MeshRenderer>("MainCamera/fadeScreen");
    auto& flash = tw.get<MeshRenderer>("MainCamera/flashScreen");
    EXPECT_TRUE(fade.has_instance());
    EXPECT_NE(fade.material(), flash.material());
    EXPECT_EQ(tint("MainCamera/fadeScreen").a, 1.0f);
    EXPECT_EQ(tint("MainCamera/flashScreen").a, 0.3f);
}

TEST_F(HUDDisplayTest, AMissingOverlayEndsTheFrameThereAndLaterOverlaysAreNotDrawn) {
    nlohmann::json doc = hud_scene();
    remove_object(doc, "MainCamera/shockImage");
    load(doc);
    // Creation ended at the shock image's renderer: the prompt and game-over screen were not hidden.
    EXPECT_TRUE(active("MainCamera/exitGame"));
    EXPECT_TRUE(active("MainCamera/gameOver"));
    EXPECT_TRUE(tw.logged("missing reference in HUDDisplay.on_create on \"MainCamera\": child \"shockImage\" of "
                          "\"MainCamera\""));
    // Every frame still draws the overlays before the missing one.
    hud().flashScreenValue = 0.3f;
    hud().showFlashScreen = true;
    tw.step();
    EXPECT_FALSE(active("MainCamera/exitGame"));
    EXPECT_FALSE(active("MainCamera/gameOver"));
    EXPECT_EQ(tint("MainCamera/fadeScreen").a, 1.0f);
    EXPECT_EQ(tint("MainCamera/flashScreen").a, 0.3f);

    // Without the flash screen creation ends before it takes any renderer: from the fade screen on
    // nothing is drawn, and the shock image does not fade.
    doc = hud_scene();
    remove_object(doc, "MainCamera/flashScreen");
    load(doc);
    hud().showPause = true;
    hud().shockImageValue = 1;
    hud().showShockImage = true;
    tw.step(5);
    EXPECT_TRUE(active("MainCamera/exitGame"));  // the first step still runs
    EXPECT_EQ(tint("MainCamera/fadeScreen").a, 0.5f);  // as the scene's material has it
    EXPECT_EQ(hud().shockImageValue, 1.0f);
    EXPECT_TRUE(hud().showShockImage);
}

}  // namespace
}  // namespace dh::test
