/*
 * Headless checks of the main camera lookup, the camera's mapping between viewport and world, the
 * environment's render settings and the renderer's lists of lights and meshes. The fixture gives
 * each test its own world with the render module installed; a test loads a scene from inline JSON
 * and reads the outcome through lookups keyed by that world. Loading another scene replaces the
 * first, which two tests use to see its state go.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/camera.h"
#include "platform/render/environment.h"
#include "platform/render/module.h"
#include "platform/render/renderer.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_render_module();
        install_render_module(tw.world());
        // 1600 by 900 is the 16:9 that aspect_ratio() reports while a camera sets no aspect of its
        // own.
        tw->app().set_screen_size(1600, 900);
    }
    TestWorld tw;
};

TEST_F(CameraTest, MainCameraIsTheActiveCameraTaggedMainCamera) {
    // Other comes first but has no tag, and Off has the tag but is inactive, so neither scene
    // order nor the tag alone would pick Head.
    tw.load(R"({"objects": [
        {"name": "Other", "components": [{"type": "Camera"}]},
        {"name": "Off", "tag": "MainCamera", "active": false, "components": [{"type": "Camera"}]},
        {"name": "Head", "tag": "MainCamera", "components": [{"type": "Camera", "fov": 75}]}]})");
    ASSERT_TRUE(Camera::main(tw.world()));
    EXPECT_EQ(Camera::main(tw.world())->fov, 75);
    EXPECT_EQ(Renderer::of(tw.world())->main_camera(), Camera::main(tw.world()).get());
    // Now both tagged cameras are inactive: the lookup comes back empty, while the renderer falls
    // back to the untagged Other.
    tw.object("Head").set_active(false);
    EXPECT_FALSE(Camera::main(tw.world()));
    EXPECT_EQ(Renderer::of(tw.world())->main_camera()->object().name(), "Other");  // still something draws
    tw.object("Off").set_active(true);
    EXPECT_EQ(Camera::main(tw.world())->object().name(), "Off");
}

TEST_F(CameraTest, ViewportRaysLeaveTheNearPlaneThroughTheViewportPoint) {
    tw.load(R"({"objects": [{"name": "Cam", "tag": "MainCamera", "position": [1, 2, 3], "rotation": [0, 90, 0],
        "components": [{"type": "Camera", "fov": 60, "near": 0.5}]}]})");
    Camera& cam = tw.get<Camera>("Cam");
    EXPECT_FLOAT_EQ(cam.aspect_ratio(), 16.0f / 9.0f);
    Ray centre = cam.viewport_point_to_ray({0.5f, 0.5f});
    EXPECT_NEAR(glm::length(centre.direction - Vec3(1, 0, 0)), 0, 1e-5f);  // yaw 90 looks along +x
    // The ray starts on the near plane, not at the eye: x is 1 + 0.5 = 1.5.
    EXPECT_NEAR(glm::length(centre.origin - Vec3(1.5f, 2, 3)), 0, 1e-5f);
    // The top right corner: up by tan(30), right by tan(30) * aspect, per unit ahead.
    Ray corner = cam.viewport_point_to_ray({1, 1});
    float up = std::tan(glm::radians(30.0f));
    Vec3 expected = glm::normalize(Vec3(1, up, -up * 16 / 9));  // right of +x is -z
    EXPECT_NEAR(glm::length(corner.direction - expected), 0, 1e-5f);
    // Only the depth along the view axis equals near; the corner itself lies about 0.77 from the
    // eye.
    EXPECT_NEAR(glm::dot(corner.origin - Vec3(1, 2, 3), Vec3(1, 0, 0)), 0.5f, 1e-5f);
    // world_to_viewport_point takes points on those rays back to their viewport points.
    Vec3 v = cam.world_to_viewport_point(corner.origin + corner.direction * 7.0f);
    EXPECT_NEAR(v.x, 1, 1e-4f);
    EXPECT_NEAR(v.y, 1, 1e-4f);
    // A set aspect takes precedence over the screen's shape.
    cam.aspect = 1;
    EXPECT_FLOAT_EQ(cam.aspect_ratio(), 1);
}

TEST_F(CameraTest, EnvironmentSetsTheRenderSettingsUntilTheSceneUnloads) {
    tw.load(R"({"objects": [{"name": "Env", "components": [{"type": "Environment", "fog": true, "fog_mode": "linear",
        "fog_start": 20, "fog_end": 60, "fog_color": [0.1, 0.2, 0.3, 1], "fog_density": 0.02, "ambient": [0.5, 0.5, 0.5, 1],
        "sky": {"kind": "sky"}, "brightness": 0.8}]}]})");
    RenderSettings& s = RenderSettings::of(tw.world());
    EXPECT_TRUE(s.fog);
    EXPECT_EQ(s.fog_mode, FogMode::Linear);
    EXPECT_EQ(s.fog_start, 20);
    EXPECT_EQ(s.fog_end, 60);
    EXPECT_EQ(s.fog_color, (Color{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_FLOAT_EQ(s.fog_density, 0.02f);
    EXPECT_FLOAT_EQ(s.brightness, 0.8f);
    ASSERT_TRUE(s.sky);
    EXPECT_EQ(s.sky->get_color("_Tint"), (Color{0.5f, 0.5f, 0.5f, 0.5f}));  // the sky's neutral default
    s.fog_density = 0.5f;  // game code changes the live value
    // A fresh lookup sees the write made through s, so both refer to the same settings.
    EXPECT_FLOAT_EQ(RenderSettings::of(tw.world()).fog_density, 0.5f);
    tw.load(R"({"objects": []})");
    EXPECT_FALSE(RenderSettings::of(tw.world()).fog);
    EXPECT_FALSE(RenderSettings::of(tw.world()).sky);
}

TEST_F(CameraTest, WithoutDrawingTheRendererStillTracksTheScene) {
    tw.load(R"({"objects": [{"name": "Lamp", "components": [{"type": "Light", "kind": "spot"}]},
        {"name": "Box", "components": [{"type": "MeshFilter", "mesh": "box"}, {"type": "MeshRenderer"}]}]})");
    Renderer& r = *Renderer::of(tw.world());
    EXPECT_FALSE(r.drawing());
    EXPECT_EQ(r.lights().size(), 1u);
    EXPECT_EQ(r.renderers().size(), 1u);
    // The list shrinks at once, before any frame is stepped.
    tw.object("Box").set_active(false);
    EXPECT_TRUE(r.renderers().empty());
    tw.step(3);  // frames run without a GPU
    EXPECT_TRUE(r.read_frame().rgba.empty());
    // r stays usable across this load, as the renderer outlives the scene whose lights it drops.
    tw.load(R"({"objects": []})");
    EXPECT_TRUE(r.lights().empty());
}

}  // namespace
}  // namespace dh::test
