#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/camera.h"
#include "platform/render/module.h"
#include "platform/render/renderer.h"
#include "platform/render/vr/stereo_viewer.h"
#include "platform/render/vr/vr_module.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

constexpr float kG = 9.80665f;
// The phone in the viewer, right side up: its +x points up, its top to the left.
constexpr DeviceOrientation kLandscape = DeviceOrientation::LandscapeRightSideUp;
const Vec3 kRestAccel{kG, 0, 0};

TEST(HeadTracking, DeviceAxesMapToTheViewForEachWayThePhoneLies) {
    // Gravity's reaction points up in the view however the phone lies.
    EXPECT_EQ(HeadTracker::device_to_view({kG, 0, 0}, kLandscape), Vec3(0, kG, 0));
    EXPECT_EQ(HeadTracker::device_to_view({-kG, 0, 0}, DeviceOrientation::LandscapeLeftSideUp), Vec3(0, kG, 0));
    EXPECT_EQ(HeadTracker::device_to_view({0, kG, 0}, DeviceOrientation::Portrait), Vec3(0, kG, 0));
    // Looking into the screen is the device's -z.
    EXPECT_EQ(HeadTracker::device_to_view({0, 0, -1}, kLandscape), Vec3(0, 0, 1));
}

TEST(HeadTracking, GyroscopeTurnsTheHeadAndRecentreResetsTheHeading) {
    HeadTracker t;
    t.sensor_step({0, 0, 0}, kRestAccel, 0.01f, kLandscape);  // first sample: level
    EXPECT_NEAR(heading_degrees(t.orientation()), 0, 1e-3);
    // Turning to the right is a clockwise turn seen from above: about the device's -x (its up).
    for (int i = 0; i < 50; ++i) t.sensor_step({-1, 0, 0}, kRestAccel, 0.01f, kLandscape);
    EXPECT_NEAR(heading_degrees(t.orientation()), glm::degrees(0.5f), 0.5);
    EXPECT_NEAR((t.orientation() * kUp).y, 1, 1e-3);  // the horizon stays level
    t.recentre();
    EXPECT_NEAR(heading_degrees(t.orientation()), 0, 1e-3);
    // Nodding down tips the phone's top edge (its +x) away from the face: a turn about its +y.
    for (int i = 0; i < 20; ++i) t.sensor_step({0, 1, 0}, kRestAccel, 0.01f, kLandscape);
    EXPECT_LT((t.orientation() * kForward).y, -0.1f);
}

TEST(HeadTracking, GravityPullsAwayGyroscopeDrift) {
    HeadTracker t;
    t.sensor_step({0, 0, 0}, kRestAccel, 0.01f, kLandscape);
    // A gyroscope that wrongly reports a slow nod while the head is still.
    for (int i = 0; i < 3000; ++i) t.sensor_step({0, 0.05f, 0}, kRestAccel, 0.01f, kLandscape);
    const float pitch = glm::degrees(std::asin((t.orientation() * kForward).y));
    EXPECT_LT(std::abs(pitch), 2.0f);  // 30 s uncorrected would be 86 degrees
    // Without the pull it drifts.
    HeadTracker raw;
    raw.gravity_pull = 0;
    raw.sensor_step({0, 0, 0}, kRestAccel, 0.01f, kLandscape);
    for (int i = 0; i < 300; ++i) raw.sensor_step({0, 0.05f, 0}, kRestAccel, 0.01f, kLandscape);
    EXPECT_GT(std::abs(glm::degrees(std::asin((raw.orientation() * kForward).y))), 8.0f);
}

TEST(HeadTracking, StartsFromTheTiltGravityShowsAndIgnoresShakes) {
    HeadTracker t;
    t.sensor_step({0, 0, 0}, {kG * 3, 0, 0}, 0.01f, kLandscape);  // a shake: no start
    EXPECT_FALSE(t.has_sensor_data());
    // Looking 30 degrees down the screen faces partly upwards: "up" leans out of the screen (+z).
    const float a = glm::radians(30.0f);
    t.sensor_step({0, 0, 0}, {kG * std::cos(a), 0, kG * std::sin(a)}, 0.01f, kLandscape);
    ASSERT_TRUE(t.has_sensor_data());
    EXPECT_NEAR((t.orientation() * kForward).y, -std::sin(a), 1e-3);
}

TEST(HeadTracking, MouseLookTurnsAndClampsThePitch) {
    HeadTracker t;
    t.mouse_step(90, 0);
    EXPECT_NEAR(heading_degrees(t.orientation()), 90, 1e-3);
    t.mouse_step(0, 200);
    EXPECT_NEAR(glm::degrees(std::asin((t.orientation() * kForward).y)), 85, 1e-2);
}

const char* kVrScene = R"({"objects": [
  {"name": "Player", "children": [{"name": "Head", "children": [
      {"name": "MainCamera", "tag": "MainCamera", "position": [0, 1.6, 0], "components": [{"type": "Camera"}]}]}]},
  {"name": "Cardboard", "active": false, "components": [{"type": "StereoViewer", "eye_separation": 0.1,
     "sensors": false, "recentre_key": "r"}]}]})";

class Viewer : public ::testing::Test {
protected:
    void SetUp() override {
        register_render_module();
        register_vr_components();
        install_render_module(tw.world());
        tw.load(kVrScene);
        tw->set_input_feed([this](World& w) { w.input().set_axis(Axis::MouseX, mouse_x); });
    }
    StereoViewer& viewer() { return tw.get<StereoViewer>("Cardboard"); }
    TestWorld tw;
    float mouse_x = 0;
};

TEST_F(Viewer, StereoIsOnExactlyWhileTheViewerObjectIsActive) {
    tw.step();
    EXPECT_EQ(StereoViewer::active(tw.world()), nullptr);
    tw.object("Cardboard").set_active(true);
    EXPECT_EQ(StereoViewer::active(tw.world()), &viewer());
    tw.object("Cardboard").set_active(false);
    EXPECT_EQ(StereoViewer::active(tw.world()), nullptr);
    tw.object("Cardboard").set_active(true);
    tw.load(R"({"objects": []})");  // the scene's end switches it off too
    EXPECT_EQ(StereoViewer::active(tw.world()), nullptr);
}

TEST_F(Viewer, EyesSplitTheFrameAndSitApartAlongTheHeadsRight) {
    tw.object("Cardboard").set_active(true);
    RenderView centre;
    centre.position = {0, 1.6f, 0};
    const auto eyes = viewer().eye_views(centre, 641, 360);
    EXPECT_EQ(eyes[0].x, 0);
    EXPECT_EQ(eyes[0].width, 320);
    EXPECT_EQ(eyes[1].x, 320);
    EXPECT_EQ(eyes[1].width, 321);
    EXPECT_EQ(eyes[1].height, 360);
    EXPECT_FLOAT_EQ(eyes[0].aspect, 320.0f / 360);
    EXPECT_NEAR(eyes[0].position.x, -0.05f, 1e-6);
    EXPECT_NEAR(eyes[1].position.x, 0.05f, 1e-6);

    // The mouse turns the head 90 degrees right: the eyes now sit apart along -z.
    mouse_x = 45;  // 2 degrees per unit
    tw.step();
    mouse_x = 0;
    const auto turned = viewer().eye_views(centre, 640, 360);
    EXPECT_NEAR(turned[1].position.z, -0.05f, 1e-5);
    EXPECT_NEAR((turned[0].rotation * kForward).x, 1, 1e-5);
    // Recentre by key.
    tw->set_input_feed([](World& w) {
        w.input().set_axis(Axis::MouseX, 0);
        w.input().set_key(Key::R, true);
    });
    tw.step();
    EXPECT_NEAR(heading_degrees(viewer().head_orientation()), 0, 1e-4);
}

TEST_F(Viewer, HeadObjectCarriesTheTurnInsteadOfTheViews) {
    tw.load(R"({"objects": [
      {"name": "Head", "children": [{"name": "MainCamera", "tag": "MainCamera", "components": [{"type": "Camera"}]}]},
      {"name": "Cardboard", "components": [{"type": "StereoViewer", "sensors": false, "head": "Head"}]}]})");
    mouse_x = 15;
    tw.step();
    EXPECT_NEAR(tw.object("Head").placement().local_euler_angles().y, 30, 1e-3);
    // The eyes follow the camera as placed; no second turn on top.
    RenderView centre;
    centre.rotation = tw.object("Head/MainCamera").placement().rotation();
    EXPECT_NEAR(heading_degrees(viewer().eye_views(centre, 640, 360)[0].rotation), 30, 1e-3);
}

}  // namespace
}  // namespace dh::test
