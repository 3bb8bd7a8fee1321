// The phone-VR play scenes (scene 2, the house, and scene 5, the descent): the viewer's button (a
// finger anywhere on the screen) is the only on-screen control, a tap switches the flashlight
// during play and a hold walks, the pause prompt's way back works with it, the per-eye texts sit
// on each eye's centre on screens of any aspect, on a desktop the mouse turns the view once, and
// the picture with the flashlight on is dark but readable. routes_test.cpp plays the descent to its game-over screen and back.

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

class VrFixture : public ::testing::Test {
protected:
    void load(const char* scene, bool render, int width = 320, int height = 180) {
        tw->app().set_screen_size(width, height);  // headless too: the screen UI is laid out on it
        load_shipped_scene(tw, scene, render, width, height);
        tw->set_input_feed([this](World& w) {
            w.input().set_pointer_position(pointer_);
            w.input().set_pointer_button(0, down_);
            w.input().set_key(Key::F, f_);
            w.input().set_key(Key::Escape, esc_);
            w.input().set_axis(Axis::MouseX, look_x_);
            w.input().set_axis(Axis::MouseY, look_y_);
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
    float look_x_ = 0, look_y_ = 0;
};

class VrScene : public VrFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void load(bool render) { VrFixture::load(GetParam(), render); }
};

/// A VR scene on a screen of a given size: 16:9, a phone's 19.5:9 and 4:3.
class VrScreen : public VrFixture, public ::testing::WithParamInterface<std::tuple<const char*, std::pair<int, int>>> {
protected:
    void load() {
        const auto& [scene, size] = GetParam();
        VrFixture::load(scene, false, size.first, size.second);
    }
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

/// Where the eyes look: the main camera, turned by the viewer's head when it turns only the eye views.
Vec3 eyes_forward(TestWorld& tw) {
    RenderView centre;
    centre.rotation = tw.object("MainCamera").placement().rotation();
    return StereoViewer::active(tw.world())->eye_views(centre, 320, 180)[0].rotation * kForward;
}

float yaw_of(Vec3 v) { return glm::degrees(std::atan2(v.x, v.z)); }
float pitch_of(Vec3 v) { return glm::degrees(std::asin(std::clamp(v.y, -1.0f, 1.0f))); }

// On a desktop (no motion sensors) the mouse turns the view once, as in normal mode: the player's
// body turns and the head pitches, and the eyes look where the body faces, so the keys walk
// where the player looks; the viewer's head tracking adds no second turn.
TEST_P(VrScene, WithoutMotionSensorsTheMouseTurnsTheViewOnce) {
    load(false);
    tw.run_for(2.3);
    ASSERT_EQ(core::GameGlobals::of(tw.world()).mainGameState, core::MainGameState::MAIN);
    ASSERT_FALSE(StereoViewer::active(tw.world())->using_sensors());
    const Vec3 body0 = tw.object("Player").placement().forward();
    const Vec3 view0 = eyes_forward(tw);
    look_x_ = 0.5f;
    look_y_ = 0.2f;
    tw.step(10);
    look_x_ = look_y_ = 0;
    tw.step();
    const Vec3 body1 = tw.object("Player").placement().forward();
    const Vec3 view1 = eyes_forward(tw);
    const float body_turn = yaw_of(body1) - yaw_of(body0);
    ASSERT_GT(std::abs(body_turn), 5.0f) << "the mouse turns the body";
    EXPECT_NEAR(yaw_of(view1) - yaw_of(view0), body_turn, 0.5f) << "the view turns as far as the body, once";
    EXPECT_NEAR(yaw_of(view1), yaw_of(body1), 0.5f) << "the eyes look where the body faces";
    const float pitch = pitch_of(view1) - pitch_of(view0);
    EXPECT_GT(std::abs(pitch), 1.0f) << "the mouse tilts the view";
    EXPECT_NEAR(pitch_of(tw.object("Player/Head").placement().forward()), pitch_of(view1), 0.5f)
        << "the pitch is the head's, once";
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

/// Whether the text at `path` shows inside the left (or right) half of the frame and centred on
/// it, as a phone-VR viewer's eye sees it: each eye's view is one half, its lens over the half's centre.
::testing::AssertionResult in_eye(TestWorld& tw, const std::string& path, bool left) {
    const TextElement& text = tw.get<TextElement>(path);
    if (!text.object().active_in_scene() || text.color().a <= 0.5f || text.text().empty())
        return ::testing::AssertionFailure() << path << " does not show";
    const int width = tw->app().screen_width();
    const float half = float(width / 2);
    const float centre = left ? half / 2 : half + float(width - width / 2) / 2;
    const ScreenRect r = text.rect();
    if (r.width <= 0 || (left ? r.right() > half : r.x < half))
        return ::testing::AssertionFailure() << path << " spans x " << r.x << " to " << r.right() << ", the middle at " << half;
    if (std::abs(r.centre().x - centre) > 1)
        return ::testing::AssertionFailure() << path << " is centred at x " << r.centre().x << ", its eye's centre at " << centre
                                             << " (" << width << " wide)";
    return ::testing::AssertionSuccess();
}

// In the VR house the flashlight hint names the viewer's button and shows once in each eye, each
// copy centred on its own half of the frame; the single hint across the middle stays hidden.
TEST(VrHouse, TheFlashlightHintShowsOncePerEyeAndNamesTheViewersButton) {
    TestWorld tw{0.02};
    tw->app().set_screen_size(320, 180);
    load_shipped_scene(tw, "VR Cardboard", false, 320, 180);
    tw.run_for(4.0);
    ASSERT_TRUE(StereoViewer::active(tw.world()));
    EXPECT_EQ(tw.get<TextElement>("Hints/Flashlight").color().a, 0.0f);
    for (const char* eye : {"Hints/Left Eye", "Hints/Right Eye"}) {
        SCOPED_TRACE(eye);
        const TextElement& text = tw.get<TextElement>(eye);
        EXPECT_GT(text.color().a, 0.5f);
        EXPECT_NE(text.text().find("viewer's button"), std::string::npos) << text.text();
        EXPECT_TRUE(in_eye(tw, eye, std::string(eye) == "Hints/Left Eye"));
    }
}

// The pause prompt is drawn once in each eye, centred on it on any screen, and says how to go on; the prompt's controls, which
// no viewer can aim at, stay hidden, so a press anywhere is the viewer's button and resumes.
TEST_P(VrScreen, ThePausePromptShowsOncePerEyeAndTheViewersButtonResumes) {
    load();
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
TEST_P(VrScreen, TheGameOverScreenShowsOncePerEyeAndThePressGoesBackToTheMenu) {
    load();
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
std::string screen_name(const ::testing::TestParamInfo<VrScreen::ParamType>& info) {
    const auto& [scene, size] = info.param;
    return std::string(scene).substr(3) + "_" + std::to_string(size.first) + "x" + std::to_string(size.second);
}

INSTANTIATE_TEST_SUITE_P(Screens, VrScreen,
                         ::testing::Combine(::testing::Values("VR Cardboard", "VR Stairway"),
                                            ::testing::Values(std::pair{1280, 720}, std::pair{2340, 1080}, std::pair{1600, 1200})),
                         screen_name);

}  // namespace
}  // namespace dh::test
