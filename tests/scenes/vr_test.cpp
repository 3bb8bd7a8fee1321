// The phone-VR play scenes (scene 2, the house, and scene 5, the descent): the viewer's button (a
// finger anywhere on the screen) is the only on-screen control, a tap switches the flashlight
// during play and a hold walks, the pause prompt's way back works with it, and the picture with
// the flashlight on is dark but readable. routes_test.cpp plays the descent to its game-over screen and back.

#include <gtest/gtest.h>

#include "core/GameGlobals.h"
#include "core/HUDDisplay.h"
#include "platform/physics/character_body.h"
#include "platform/render/renderer.h"
#include "platform/render/ui/screen_control.h"
#include "platform/render/ui/text_element.h"
#include "platform/render/ui/ui_system.h"
#include "platform/render/vr/stereo_viewer.h"
#include "tests/scenes/shipped_scene.h"

namespace dh::test {
namespace {

class VrScene : public ::testing::TestWithParam<const char*> {
protected:
    void load(bool render) {
        load_shipped_scene(tw, GetParam(), render, 320, 180);
        tw->set_input_feed([this](World& w) {
            w.input().set_pointer_position(pointer_);
            w.input().set_pointer_button(0, down_);
            w.input().set_key(Key::F, f_);
            w.input().set_key(Key::Escape, esc_);
        });
    }
    /// A tap at a point of the screen (pixels from the bottom left): down for a frame, then up.
    void tap(Vec2 at) {
        pointer_ = at;
        down_ = true;
        tw.step();
        down_ = false;
        tw.step();
    }
    void press_f() {
        f_ = true;
        tw.step();
        f_ = false;
        tw.step();
    }
    bool flashlight_on() { return tw.object("MainCamera/null/flashlight").active_in_scene(); }
    /// The live on-screen controls of the running scene.
    std::vector<ScreenControl*> live_controls() { return UiSystem::find(tw.world())->controls_top_first(); }

    TestWorld tw{0.02};
    Vec2 pointer_{0};
    bool down_ = false, f_ = false, esc_ = false;
};

// The viewer's button is the one on-screen control of play: invisible, over the whole screen (a
// finger anywhere works it and turns no view), the flashlight's switch during play only, beside
// F with one state; and the pause prompt's way back, since any key resumes and the button acts
// as the finger goes down, while play is still paused.
TEST_P(VrScene, TheViewersButtonIsTheOnlyControlAndSwitchesTheFlashlightDuringPlayOnly) {
    load(false);
    tw.run_for(1.0);
    ASSERT_TRUE(StereoViewer::active(tw.world())) << "the stereo view is on";
    const std::vector<ScreenControl*> controls = live_controls();
    ASSERT_EQ(controls.size(), 1u);
    const ScreenControl& button = *controls[0];
    EXPECT_EQ(button.object().name(), "Viewer Button");
    EXPECT_EQ(button.color.a, 0.0f);
    EXPECT_TRUE(button.label.empty());
    EXPECT_FALSE(button.image);
    const Application& app = tw->app();
    EXPECT_EQ(button.rect(), (ScreenRect{0, 0, float(app.screen_width()), float(app.screen_height())}));

    tap({160, 90});
    EXPECT_FALSE(flashlight_on()) << "during the fade-in";
    tw.run_for(1.3);
    ASSERT_EQ(core::GameGlobals::of(tw.world()).mainGameState, core::MainGameState::MAIN);
    for (Vec2 at : {Vec2{160, 90}, Vec2{5, 5}, Vec2{315, 175}, Vec2{40, 150}}) {
        const bool before = flashlight_on();
        tap(at);
        EXPECT_NE(flashlight_on(), before) << "a tap at " << at.x << ", " << at.y;
    }
    ASSERT_FALSE(flashlight_on());
    press_f();
    EXPECT_TRUE(flashlight_on());
    tap({160, 90});
    EXPECT_FALSE(flashlight_on()) << "F and the button keep one state";
    EXPECT_TRUE(tw.object("MainCamera/playerAmbientLight").active_in_scene());

    esc_ = true;
    tw.step();
    esc_ = false;
    tw.step();
    ASSERT_EQ(core::GameGlobals::of(tw.world()).mainGameState, core::MainGameState::PAUSE);
    EXPECT_TRUE(tw.object("MainCamera/exitGame").active_in_scene());
    tap({160, 90});
    EXPECT_EQ(core::GameGlobals::of(tw.world()).mainGameState, core::MainGameState::MAIN);
    EXPECT_FALSE(tw.object("MainCamera/exitGame").active_in_scene());
    EXPECT_FALSE(flashlight_on()) << "the tap that resumed switched nothing";
    tap({160, 90});
    EXPECT_TRUE(flashlight_on()) << "back in play the button is the flashlight's again";
}

// Held, the button walks the player towards where the head looks until it comes up, and
// switches nothing; a held press that began in the pause prompt walks nowhere.
TEST_P(VrScene, HoldingTheViewersButtonWalksAheadUntilItComesUp) {
    load(false);
    tw.run_for(2.3);
    ASSERT_EQ(core::GameGlobals::of(tw.world()).mainGameState, core::MainGameState::MAIN);
    SceneObject& player = tw.object("Player");
    const Vec3 start = player.placement().position();
    const Vec3 gaze = tw.object("MainCamera").placement().forward();
    pointer_ = {160, 90};
    down_ = true;
    tw.run_for(0.3);
    EXPECT_LT(glm::length(player.placement().position() - start), 0.05f) << "not yet a hold";
    tw.run_for(1.2);
    const Vec3 walked = player.placement().position() - start;
    EXPECT_GT(glm::length(Vec2(walked.x, walked.z)), 1.0f);
    EXPECT_GT(glm::dot(glm::normalize(Vec2(walked.x, walked.z)), glm::normalize(Vec2(gaze.x, gaze.z))), 0.95f)
        << "towards where the head looks";
    down_ = false;
    tw.step();
    EXPECT_FALSE(flashlight_on()) << "a hold is not a tap";
    tw.run_for(0.5);
    const Vec3 stopped = player.placement().position();
    tw.run_for(0.5);
    EXPECT_LT(glm::length(player.placement().position() - stopped), 0.05f) << "it stops when the button comes up";

    // The head turned 60 degrees to a side and looking down: the walk goes where it looks. From
    // the middle of the start's width, so the descent's hall leaves room on either side.
    const Vec3 middle(0, start.y, start.z);
    tw.get<CharacterBody>("Player").set_position(middle);
    StereoViewer::active(tw.world())->tracker().mouse_step(60, -20);
    tw.step();
    down_ = true;
    tw.run_for(1.2);
    down_ = false;
    tw.step();
    const Vec3 turned = player.placement().position() - middle;
    ASSERT_GT(glm::length(Vec2(turned.x, turned.z)), 0.5f);
    const float off_gaze = glm::degrees(std::acos(std::clamp(
        glm::dot(glm::normalize(Vec2(turned.x, turned.z)), glm::normalize(Vec2(gaze.x, gaze.z))), -1.0f, 1.0f)));
    EXPECT_NEAR(off_gaze, 60, 6) << "the body did not turn; the head did";
    StereoViewer::active(tw.world())->tracker().recentre();
    tw.run_for(0.5);
    const Vec3 stood = player.placement().position();

    esc_ = true;
    tw.step();
    esc_ = false;
    tw.step();
    ASSERT_EQ(core::GameGlobals::of(tw.world()).mainGameState, core::MainGameState::PAUSE);
    down_ = true;  // resumes, and goes on being held
    tw.run_for(1.0);
    EXPECT_EQ(core::GameGlobals::of(tw.world()).mainGameState, core::MainGameState::MAIN);
    EXPECT_LT(glm::length(player.placement().position() - stood), 0.05f);
    down_ = false;
    tw.step();
    EXPECT_FALSE(flashlight_on());
}

TEST_P(VrScene, WithTheFlashlightOnThePictureIsDarkButReadable) {
    load(true);
    Renderer* renderer = Renderer::of(tw.world());
    ASSERT_TRUE(renderer && renderer->drawing());
    tw.run_for(2.3);
    tap({160, 90});
    ASSERT_TRUE(flashlight_on());
    tw.run_for(0.7);
    const Image img = renderer->read_frame();
    ASSERT_FALSE(img.rgba.empty());
    double sum = 0;
    for (std::size_t i = 0; i < img.rgba.size(); i += 4) sum += (img.rgba[i] + img.rgba[i + 1] + img.rgba[i + 2]) / 3.0;
    const double mean = sum / (img.width * img.height);
    EXPECT_GE(mean, 12.0) << "the two lens views leave black corners, so a stereo frame reads darker";
    EXPECT_LE(mean, 90.0);
}

// In the VR house the flashlight hint names the viewer's button and shows once in each eye, each
// copy inside its own half of the frame; the single hint across the middle stays hidden.
TEST(VrHouse, TheFlashlightHintShowsOncePerEyeAndNamesTheViewersButton) {
    TestWorld tw{0.02};
    load_shipped_scene(tw, "VR Cardboard", false, 320, 180);
    tw.run_for(4.0);
    ASSERT_TRUE(StereoViewer::active(tw.world()));
    const float half = float(tw->app().screen_width()) / 2;
    EXPECT_EQ(tw.get<TextElement>("Hints/Flashlight").color().a, 0.0f);
    for (const char* eye : {"Hints/Left Eye", "Hints/Right Eye"}) {
        SCOPED_TRACE(eye);
        const TextElement& text = tw.get<TextElement>(eye);
        EXPECT_GT(text.color().a, 0.5f);
        EXPECT_NE(text.text().find("viewer's button"), std::string::npos) << text.text();
        const ScreenRect r = text.rect();
        if (std::string(eye) == "Hints/Left Eye") EXPECT_LE(r.right(), half);
        else EXPECT_GE(r.x, half);
        EXPECT_GT(r.width, 0.0f);
    }
}

/// Whether the text at `path` shows inside the left (or right) half of the frame, as a phone-VR
/// viewer's eye sees it.
::testing::AssertionResult in_eye(TestWorld& tw, const std::string& path, bool left) {
    const TextElement& text = tw.get<TextElement>(path);
    if (!text.object().active_in_scene() || text.color().a <= 0.5f || text.text().empty())
        return ::testing::AssertionFailure() << path << " does not show";
    const float half = float(tw->app().screen_width()) / 2;
    const ScreenRect r = text.rect();
    if (r.width <= 0 || (left ? r.right() > half : r.x < half))
        return ::testing::AssertionFailure() << path << " spans x " << r.x << " to " << r.right() << ", the middle at " << half;
    return ::testing::AssertionSuccess();
}

// The pause prompt is drawn once in each eye and says how to go on; the prompt's controls, which
// no viewer can aim at, stay hidden, so a press anywhere is the viewer's button and resumes.
TEST_P(VrScene, ThePausePromptShowsOncePerEyeAndTheViewersButtonResumes) {
    load(false);
    tw.run_for(2.3);
    ASSERT_EQ(core::GameGlobals::of(tw.world()).mainGameState, core::MainGameState::MAIN);
    esc_ = true;
    tw.step();
    esc_ = false;
    tw.step();
    ASSERT_EQ(core::GameGlobals::of(tw.world()).mainGameState, core::MainGameState::PAUSE);
    EXPECT_TRUE(in_eye(tw, "MainCamera/exitGame", true));
    EXPECT_TRUE(in_eye(tw, "MainCamera/exitGame/Right Eye", false));
    EXPECT_TRUE(in_eye(tw, "Pause/Pause Menu/VR Prompt/Left Eye", true));
    EXPECT_TRUE(in_eye(tw, "Pause/Pause Menu/VR Prompt/Right Eye", false));
    EXPECT_NE(tw.get<TextElement>("Pause/Pause Menu/VR Prompt/Right Eye").text().find("viewer's button"), std::string::npos);
    EXPECT_FALSE(tw.object("Pause/Pause Menu/Prompt").active_in_scene());
    const std::vector<ScreenControl*> controls = live_controls();
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0]->object().name(), "Viewer Button");
    tap({40, 40});
    EXPECT_EQ(core::GameGlobals::of(tw.world()).mainGameState, core::MainGameState::MAIN);
    EXPECT_FALSE(tw.object("Pause/Pause Menu/VR Prompt").active_in_scene());
    EXPECT_FALSE(tw.object("MainCamera/exitGame").active_in_scene());
}

// The game-over screen, too, shows once per eye, and the viewer's button (a press anywhere) takes
// the player back to the menu.
TEST_P(VrScene, TheGameOverScreenShowsOncePerEyeAndThePressGoesBackToTheMenu) {
    load(false);
    tw.run_for(2.3);
    core::GameGlobals::of(tw.world()).hudDisplay->showGameOver = true;
    core::GameGlobals::of(tw.world()).gameOver = true;
    tw.step(2);
    ASSERT_EQ(core::GameGlobals::of(tw.world()).mainGameState, core::MainGameState::GAME_OVER);
    EXPECT_TRUE(in_eye(tw, "MainCamera/gameOver", true));
    EXPECT_TRUE(in_eye(tw, "MainCamera/gameOver/Right Eye", false));
    for (const char* eye : {"Left Eye", "Right Eye"}) {
        const std::string prompt = tw.object("MainCamera/gameOver/Prompt").get<TextElement>()
                                       ? std::string("MainCamera/gameOver/Prompt") + (std::string(eye) == "Left Eye" ? "" : "/Right Eye")
                                       : std::string("MainCamera/gameOver/Prompt/") + eye;
        EXPECT_TRUE(in_eye(tw, prompt, std::string(eye) == "Left Eye"));
        EXPECT_NE(tw.get<TextElement>(prompt).text().find("viewer's button"), std::string::npos) << prompt;
    }
    tap({300, 20});
    tw.run_for(5.2);
    EXPECT_EQ(tw->scene().name(), "menu");
}

INSTANTIATE_TEST_SUITE_P(Scenes, VrScene, ::testing::Values("VR Cardboard", "VR Stairway"),
                         [](const auto& info) { return std::string(info.param).substr(3); });

}  // namespace
}  // namespace dh::test
