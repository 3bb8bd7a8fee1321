// Scene 1's load compiles and uploads everything its play draws: along the walk through the
// house, with the flashlight on and off, and with the lights the house's events switch on, no
// frame after the load compiles a program or uploads a mesh or texture, and the GL driver
// compiles no other form of a program's vertex stage (the screen UI's programs, which the load
// does not warm up, still compile their first at their first draw).

#include <gtest/gtest.h>

#include "platform/physics/character_body.h"
#include "platform/physics/mouse_look.h"
#include "platform/render/light.h"
#include "platform/render/renderer.h"
#include "platform/scene/object.h"
#include "platform/scene/scene.h"
#include "tests/scenes/shipped_scene.h"
#include "tests/support/driver_compiles.h"

namespace dh::test {
namespace {

/// Switches on every light of `objects` and their children that the scene holds switched off.
int switch_on_lights(const std::vector<std::unique_ptr<SceneObject>>& objects) {
    int n = 0;
    for (const auto& o : objects) {
        if (Light* l = o->get<Light>().get()) {
            if (!o->active_self()) o->set_active(true), ++n;
            if (!l->enabled()) l->set_enabled(true), ++n;
        }
        n += switch_on_lights(o->children());
    }
    return n;
}

TEST(SceneOneWarmUp, NothingCompilesOrUploadsInPlayAtAnyPlaceOfTheWalk) {
    TestWorld tw{0.05};
    load_shipped_scene(tw, "1", true, 160, 90);
    Renderer* renderer = Renderer::of(tw.world());
    ASSERT_TRUE(renderer && renderer->drawing());
    EXPECT_GT(renderer->stats().warm_up_draws, 0);
    int frames = 0;
    // Forms of a vertex stage after a program's first: the driver numbers them from 0.
    auto other_forms = [] { return driver_compiles(kVertexStage) - driver_compiles("draw_llvm_vs_variant0"); };
    long compiles = other_forms();
    auto step = [&](int n) {
        for (int i = 0; i < n; ++i) {
            tw.step();
            ++frames;
            EXPECT_EQ(renderer->stats().first_uses, 0) << "frame " << frames;
            const long now = other_forms();
            EXPECT_EQ(now - compiles, 0) << "the driver compiled another form of a vertex stage in frame " << frames;
            compiles = now;
        }
    };
    bool press = false;
    tw->set_input_feed([&](World& w) { w.input().set_key(Key::F, press); });
    auto toggle_flashlight = [&] {
        press = true;
        step(1);
        press = false;
        step(1);
    };
    step(46);  // the fade-in
    auto& body = tw.get<CharacterBody>("Player");
    auto& look = tw.get<MouseLook>("Player");
    auto walk = [&](const char* how) {
        for (const HousePlace& v : house_walk()) {
            SCOPED_TRACE(std::string(how) + ": " + v.name);
            body.set_position(v.at);
            for (float turn : {0.0f, 90.0f, 180.0f, 270.0f}) {
                look.look(v.yaw + turn, 0);
                step(2);
            }
        }
    };
    toggle_flashlight();
    walk("flashlight on");
    toggle_flashlight();
    walk("flashlight off");
    // What the events switch on: their lights, then the flashlight again.
    EXPECT_GT(switch_on_lights(tw->scene().roots()), 0);
    toggle_flashlight();
    walk("every light on");
}

}  // namespace
}  // namespace dh::test
