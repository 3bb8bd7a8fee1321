// The atmosphere fade through the real renderer: the sky, the sun and the fog it changes are the
// ones the frame is drawn with, so the picture darkens and comes back.

#include <gtest/gtest.h>

#include "platform/app/register_all.h"
#include "platform/app/runner.h"
#include "platform/render/renderer.h"
#include "tests/events/events_fixture.h"

namespace dh::test {
namespace {

// Starts at the tint of the bright state, so the sky looks the same before the fade and after it
// has come back.
const Json kSky = {{"kind", "sky"}, {"colors", {{"_Tint", {0.5, 0.5, 0.5, 1}}}}};

Json outdoors() {
    // Position is the centre of the box: Ground at y = -0.05 and 0.1 high has its top at 0, and
    // Wall at y = 2 and 4 high stands on it.
    auto lit_box = [](const std::string& name, Json pos, Json scale, Json colour) {
        return Json{{"name", name},
                    {"position", pos},
                    {"scale", scale},
                    {"components", Json::array({{{"type", "MeshFilter"}, {"mesh", "box"}},
                                                {{"type", "MeshRenderer"}, {"material", {{"kind", "lit"}, {"colors", {{"_Color", colour}}}}}},
                                                {{"type", "BoxCollider"}}})}};
    };
    // Player has a body but no mesh, so it can stand in front of the camera without changing the
    // measured pixels.
    return piece::scene(Json::array({
        {{"name", "MainCamera"},
         {"tag", "MainCamera"},
         {"position", {0, 1.7, -6}},
         {"components", Json::array({{{"type", "Camera"}, {"fov", 60}, {"far", 200}}})}},
        {{"name", "Environment"},
         {"components", Json::array({{{"type", "Environment"}, {"fog", true}, {"fog_density", 0.004}, {"sky", kSky},
                                      {"ambient", {0.05, 0.05, 0.05, 1}}}})}},
        {{"name", "Sun"},
         {"rotation", {40, 0, 0}},
         {"components", Json::array({{{"type", "Light"}, {"kind", "directional"}, {"intensity", 0.85}}})}},
        lit_box("Ground", {0, -0.05, 20}, {60, 0.1, 60}, {0.4, 0.5, 0.3, 1}),
        lit_box("Wall", {0, 2, 12}, {6, 4, 0.2}, {0.8, 0.8, 0.8, 1}),
        {{"name", "Player"},
         {"position", {0, 0.05, -30}},
         {"components", Json::array({{{"type", "CharacterBody"}, {"material", "Player"}}})}},
        piece::volume("Dark", 0,
                      {{"type", "AtmoXfade"}, {"skyMat", kSky}, {"dirLight", "Sun"}, {"fadeTime", 4}}),
    }));
}

TEST(AtmosphereRender, TheFrameDarkensInTheVolumeAndBrightensAfterIt) {
    register_all();
    TestWorld tw;
    RunOptions o;
    o.render = true;
    o.width = 64;
    o.height = 36;
    install_modules(tw.world(), o);
    Renderer* renderer = Renderer::of(tw.world());
    ASSERT_TRUE(renderer && renderer->drawing());
    tw.load(outdoors().dump());
    tw.step(2);
    // Sums the three colour channels, 0 to 765, from a frame read anew on each call.
    auto brightness = [&](int x, int y) {
        const auto p = renderer->read_frame().at(x, y);
        return p[0] + p[1] + p[2];
    };
    // The wall's face is 17.9 units away, where the view reaches about 10.3 up and down from y =
    // 1.7. Row 2 looks at y of about 10.6, above the wall, and row 20 at about 0.26, just inside
    // it.
    const int sky = brightness(32, 2), wall = brightness(32, 20);
    ASSERT_GT(sky, 150);
    ASSERT_GT(wall, 60);

    tw.object("Player").placement().set_position(Vec3(0, 0.05, 0));
    tw.step(100);  // two seconds into a four-second fade
    const int sky_mid = brightness(32, 2), wall_mid = brightness(32, 20);
    EXPECT_LT(sky_mid, sky);
    EXPECT_LT(wall_mid, wall);
    // That makes 300 frames or six seconds, past the four-second fade. The wall may stay level
    // with its middle value, but must not brighten.
    tw.step(200);
    EXPECT_LT(brightness(32, 2), sky / 4);
    EXPECT_LE(brightness(32, 20), wall_mid);

    tw.object("Player").placement().set_position(Vec3(0, 0.05, -30));
    // Again six seconds, so the bright fade has also run its full time.
    tw.step(300);
    EXPECT_NEAR(brightness(32, 2), sky, 3);
    EXPECT_NEAR(brightness(32, 20), wall, 3);
}

}  // namespace
}  // namespace dh::test
