// Normal play on a phone (scene 1): the forward control walks the player while a finger holds it
// and the keys and stick walk as before, the lamp switches the flashlight, a second finger looks
// around meanwhile, and the controls show only once the screen is touched.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/GameGlobals.h"
#include "platform/render/ui/screen_control.h"
#include "platform/render/ui/ui_system.h"
#include "player/extended/FPSInputController.h"
#include "tests/scenes/shipped_scene.h"

namespace dh::test {
namespace {

class TouchPlay : public ::testing::Test {
protected:
    void SetUp() override {
        load_shipped_scene(tw, "MainBHouseWorking2", false, 320, 180);
        tw->set_input_feed([this](World& w) {
            for (auto it = fingers_.begin(); it != fingers_.end();) {
                w.input().set_touch(it->first, it->second.at, it->second.down);
                it = it->second.down ? std::next(it) : fingers_.erase(it);
            }
            w.input().set_axis(Axis::MouseX, look_x_);
            w.input().set_axis(Axis::Vertical, vertical_);
            w.input().set_key(Key::E, e_);
        });
    }
    /// The centre of a control in touch coordinates (pixels from the bottom left).
    Vec2 centre_of(const std::string& path) {
        const ScreenRect r = tw.get<ScreenControl>(path).rect();
        return {r.centre().x, float(tw->app().screen_height()) - r.centre().y};
    }
    Vec2 centre_of_screen() { return {tw->app().screen_width() / 2.0f, tw->app().screen_height() / 2.0f}; }
    void finger(int id, Vec2 at) { fingers_[id] = {at, true}; }
    void lift(int id) { fingers_[id].down = false; }
    void tap(int id, Vec2 at) {
        finger(id, at);
        tw.step();
        lift(id);
        tw.step();
    }
    bool shown(const std::string& path) { return tw.object(path).active_in_scene(); }
    bool flashlight_on() { return tw.object("MainCamera/null/flashlight").active_in_scene(); }
    Vec3 player_at() { return tw.object("Player").placement().position(); }
    /// Degrees between the player's facing now and `before`.
    float turned_from(Vec3 before) {
        const Vec3 now = tw.object("Player").placement().forward();
        return glm::degrees(std::acos(std::clamp(glm::dot(glm::normalize(Vec2(now.x, now.z)), glm::normalize(Vec2(before.x, before.z))), -1.0f, 1.0f)));
    }

    struct Finger {
        Vec2 at{0};
        bool down = false;
    };
    TestWorld tw{0.02};
    std::map<int, Finger> fingers_;
    float look_x_ = 0, vertical_ = 0;
    bool e_ = false;
};

TEST_F(TouchPlay, TheControlsShowOnTheFirstTouchAndTheLampSwitchesTheFlashlight) {
    tw.run_for(2.3);
    ASSERT_EQ(core::GameGlobals::of(tw.world()).mainGameState, core::MainGameState::MAIN);
    EXPECT_FALSE(shown("Touch Controls/Forward"));
    EXPECT_FALSE(shown("Touch Controls/Flashlight"));
    tap(1, centre_of_screen());
    ASSERT_TRUE(shown("Touch Controls/Forward"));
    ASSERT_TRUE(shown("Touch Controls/Flashlight"));
    EXPECT_FALSE(flashlight_on()) << "a touch on free screen switches nothing";

    const ScreenRect walk = tw.get<ScreenControl>("Touch Controls/Forward").rect();
    const ScreenRect lamp = tw.get<ScreenControl>("Touch Controls/Flashlight").rect();
    const float w = float(tw->app().screen_width()), h = float(tw->app().screen_height());
    EXPECT_LT(walk.right(), w / 4) << "bottom left";
    EXPECT_GT(lamp.x, w * 3 / 4) << "bottom right";
    EXPECT_GT(walk.y, h * 2 / 3);
    EXPECT_EQ(walk.bottom(), lamp.bottom());
    EXPECT_GE(walk.height, h * 0.18f) << "a thumb's size";

    tap(2, centre_of("Touch Controls/Flashlight"));
    EXPECT_TRUE(flashlight_on());
    tap(2, centre_of("Touch Controls/Flashlight"));
    EXPECT_FALSE(flashlight_on());

    e_ = true;  // a key with no finger down: back to the keyboard
    tw.step();
    e_ = false;
    tw.step();
    EXPECT_FALSE(shown("Touch Controls/Forward"));
    EXPECT_FALSE(shown("Touch Controls/Flashlight"));
}

// Held, the forward control walks the player straight ahead through the physics and stops on
// release; a second finger dragging elsewhere turns the view meanwhile without letting go; the
// movement axes walk as before once the control is up.
TEST_F(TouchPlay, HoldingForwardWalksAheadWhileAnotherFingerLooksAround) {
    tw.run_for(2.3);
    tap(1, centre_of_screen());
    auto& input = tw.get<player::extended::FPSInputController>("Player");
    const Vec3 start = player_at();
    const Vec3 ahead = tw.object("Player").placement().forward();
    finger(1, centre_of("Touch Controls/Forward"));
    tw.run_for(1.0);
    EXPECT_EQ(input.follow, 1);
    const Vec3 walked = player_at() - start;
    ASSERT_GT(glm::length(Vec2(walked.x, walked.z)), 1.0f);
    EXPECT_GT(glm::dot(glm::normalize(Vec2(walked.x, walked.z)), glm::normalize(Vec2(ahead.x, ahead.z))), 0.95f);

    const Vec3 facing = tw.object("Player").placement().forward();
    finger(2, centre_of_screen() + Vec2(40, 20));
    look_x_ = 0.5f;  // the devices turn the second finger's drag into "Mouse X"
    tw.run_for(0.4);
    look_x_ = 0;
    lift(2);
    tw.step();
    EXPECT_GT(turned_from(facing), 2.0f) << "the view turned";
    EXPECT_EQ(input.follow, 1) << "still walking";
    const Vec3 before_turned_walk = player_at();
    tw.run_for(0.5);
    EXPECT_GT(glm::length(player_at() - before_turned_walk), 0.5f);

    lift(1);
    tw.step();
    EXPECT_EQ(input.follow, 0);
    tw.run_for(0.5);
    const Vec3 stopped = player_at();
    tw.run_for(0.5);
    EXPECT_LT(glm::length(player_at() - stopped), 0.02f) << "it stops on release";

    vertical_ = 1;
    tw.run_for(0.8);
    vertical_ = 0;
    EXPECT_GT(glm::length(player_at() - stopped), 0.5f) << "the axes walk as before";
}

}  // namespace
}  // namespace dh::test
