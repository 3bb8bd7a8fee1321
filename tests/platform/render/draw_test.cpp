// Pixel tests: small scenes drawn offscreen by Mesa's software renderer and read back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/module.h"
#include "platform/render/renderer.h"
#include "tests/platform/render/draw_fixture.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

// Draws small JSON scenes into a 96 by 64 offscreen frame and checks the bytes read back. The
// scene and box helpers put the text together, a TestWorld loads it and advances frames, and the
// renderer returns the picture as an Image, in which at_world finds the pixel for a known world
// point. An edit to a component shows in the next stepped frame, so tests alternate edits with
// step(). Expected brightness is worked out in linear light and passed through encoded. Two tests
// use a renderer besides the fixture's: one runs this program again as a child, the other opens a
// second world on OpenGL ES.
constexpr int kWidth = 96;
constexpr int kHeight = 64;

/// The byte a linear value becomes in the sRGB frame.
int encoded(float linear) {
    // Values outside 0..1 clamp first, as they would in an 8-bit frame. For example 0.5 gives
    // 1.055 * 0.749 - 0.055 = 0.735, which rounds to 188, and 0.25 gives 137.
    linear = std::clamp(linear, 0.0f, 1.0f);
    float s = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1 / 2.4f) - 0.055f;
    return static_cast<int>(std::lround(s * 255));
}
// Inverse of encoded, on a 0..1 value instead of a byte and without clamping: 0.5 decodes to about
// 0.214.
float decoded(float srgb) { return srgb <= 0.04045f ? srgb / 12.92f : std::pow((srgb + 0.055f) / 1.055f, 2.4f); }
// Adds red, green and blue but not alpha, so white is 765 and black is 0 however opaque the pixel
// is.
int sum(const std::array<std::uint8_t, 4>& p) { return p[0] + p[1] + p[2]; }

/// A camera at the origin looking along +z (clear to black) and `more` objects.
std::string scene(const std::string& more, const std::string& camera_extra = "", const std::string& camera_children = "") {
    // The arguments are pasted in as raw JSON. `camera_extra` follows the background value
    // directly, so it must begin with a comma, while `more` must not: its separating comma is
    // added here, and only when it is not empty, which keeps the object list valid.
    return R"({"objects": [{"name": "MainCamera", "tag": "MainCamera", "components": [
        {"type": "Camera", "fov": 60, "clear": "color", "background": [0, 0, 0, 1])" + camera_extra + R"(}],
        "children": [)" + camera_children + R"(]})" + (more.empty() ? "" : ", " + more) + "]}";
}

std::string box(const std::string& name, const std::string& position, const std::string& material,
                const std::string& extra = "") {
    // `position` and `material` are JSON text, and `extra` lands right after the position, so it
    // needs its own leading comma, as in `, "scale": [3, 3, 1]`. The box is one unit wide, so a
    // box at z = 3 has its front at z = 2.5, which is where the tests sample it.
    return R"({"name": ")" + name + R"(", "position": )" + position + extra + R"(, "components": [
        {"type": "MeshFilter", "mesh": "box"}, {"type": "MeshRenderer", "material": )" + material + "}]}";
}

// No colour is given, so the tests that expect 255 in each channel also rely on the material's
// default colour being white.
const char* kWhiteUnlit = R"({"kind": "unlit"})";
const char* kWhiteLit = R"({"kind": "lit"})";

// GoogleTest builds a new fixture for each test, so renderer settings such as brightness, view
// passes and overlay passes do not carry over from one test to the next.
class Draw : public ::testing::Test {
protected:
    void SetUp() override {
        renderer = install_drawing(tw, kWidth, kHeight);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use
        // `renderer` without checking it for null.
        ASSERT_TRUE(renderer && renderer->drawing());
    }

    Image draw(const std::string& scene_json, int frames = 1) {
        // Loads and then steps in one go. A test that must move objects or attach a mesh before
        // the first frame calls tw.load and step itself.
        tw.load(scene_json);
        return step(frames);
    }
    Image step(int frames = 1) {
        // Reads back after the last step, so with several frames just the final picture is
        // returned.
        tw.step(frames);
        return renderer->read_frame();
    }
    /// The frame pixel where a world point lands, seen by the main camera.
    std::array<std::uint8_t, 4> at_world(const Image& img, Vec3 p) {
        // Needs a loaded scene with a main camera, and uses the camera as it stands now, so call
        // it before moving the camera away from where it stood for `img`.
        Vec3 v = Camera::main(tw.world())->world_to_viewport_point(p);
        // A coordinate of 0.5 gives column 48. The clamp turns exactly 1.0, which would be column
        // 96, into 95, and sends a point beyond the view to the border pixel instead of outside
        // the image.
        int x = std::clamp(static_cast<int>(v.x * kWidth), 0, kWidth - 1);
        // Viewport y grows upwards while image rows grow downwards, hence 1 - v.y.
        int y = std::clamp(static_cast<int>((1 - v.y) * kHeight), 0, kHeight - 1);
        return img.at(x, y);
    }

    TestWorld tw;
    Renderer* renderer = nullptr;
};

TEST_F(Draw, OpaqueWhiteFadeQuadInFrontOfTheCameraCoversTheWholeFrame) {
    Image img = draw(scene(box("Red", "[0, 0, 3]", R"({"kind": "unlit", "colors": {"_Color": [1, 0, 0, 1]}})"), "",
                           R"({"name": "fadeScreen", "position": [0, 0, 0.5], "scale": [2, 2, 1], "components": [
                               {"type": "MeshFilter", "mesh": "quad"},
                               {"type": "MeshRenderer", "material": {"kind": "transparent", "depth_test": false,
                                "order": 100, "colors": {"_TintColor": [1, 1, 1, 1]}}}]})"));
    ASSERT_EQ(img.width, kWidth);
    ASSERT_EQ(img.height, kHeight);
    // ASSERT stops at the first wrong pixel; EXPECT could print up to 6144 failures for one
    // missing quad.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) ASSERT_EQ(sum(img.at(x, y)), 3 * 255) << x << "," << y;
    // Switching the overlay's object off shows the scene behind it.
    tw.object("MainCamera/fadeScreen").set_active(false);
    img = step();
    EXPECT_EQ(img.at(kWidth / 2, kHeight / 2)[0], 255);
    EXPECT_EQ(img.at(kWidth / 2, kHeight / 2)[1], 0);
    // The corner lies beside the red box, so it shows the black clear colour and proves that the
    // quad is gone there too.
    EXPECT_EQ(sum(img.at(0, 0)), 0);
}

TEST_F(Draw, HalfTransparentOverlayBlendsInLinearLight) {
    Image img = draw(scene(box("Red", "[0, 0, 3]", R"({"kind": "unlit", "colors": {"_Color": [1, 0, 0, 1]}})"), "",
                           R"({"name": "flash", "position": [0, 0, 0.5], "scale": [2, 2, 1], "components": [
                               {"type": "MeshFilter", "mesh": "quad"},
                               {"type": "MeshRenderer", "material": {"kind": "transparent",
                                "colors": {"_TintColor": [1, 1, 1, 0.5]}}}]})"));
    // The corner has the black background behind the overlay and the centre has the red box, which
    // gives two known backdrops in one frame.
    auto over_black = img.at(0, 0), over_red = img.at(kWidth / 2, kHeight / 2);
    // White at alpha 0.5 over black is 0.5 in linear light, byte 188. Blending the encoded bytes
    // would give about 128, far outside the tolerance of 2.
    const int half = encoded(0.5f);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(over_black[ch], half, 2) << ch;
    // Red is full in both the overlay and the box, so 0.5 + 0.5 stays 255, while green goes from 0
    // to the same half value as over black.
    EXPECT_EQ(over_red[0], 255);
    EXPECT_NEAR(over_red[1], half, 2);
    // The alpha of "_TintColor" written at run time sets the opacity.
    tw.get<MeshRenderer>("MainCamera/flash").material()->set_color("_TintColor", {1, 1, 1, 0.25f});
    img = step();
    EXPECT_NEAR(img.at(0, 0)[0], encoded(0.25f), 2);
    // The frame stays opaque under the overlay: its alpha is not the overlay's blended with itself.
    EXPECT_EQ(img.at(0, 0)[3], 255);
    // Weighting the overlay's alpha by itself would leave 0.25 * 0.25 + 0.75 = 0.81, about byte
    // 207, in place of 255.
    EXPECT_EQ(img.at(kWidth / 2, kHeight / 2)[3], 255);
}

TEST_F(Draw, FogDarkensDistantGeometryAsItsModeSays) {
    // `env` is a piece of JSON pasted into the Environment component. With black fog over a white
    // unlit box the linear result is the fog factor itself, so its encoded value is the expected
    // byte.
    struct Case {
        const char* env;
        float near_factor, far_factor;  // fog factor of the near and far box fronts (1 = no fog)
    };
    // The sampled points on the box fronts lie this far from the camera.
    const Vec3 near_point(-1.5f, 0, 2.5f), far_point(6, 0, 14.5f);
    // The distances are about 2.92 and 15.69, measured along the line of sight and not as depth.
    // In the linear case that matters: (20 - 15.69) / 15 = 0.287 is about byte 146, whereas the
    // depth of 14.5 would give 0.367, about 163.
    const float dn = glm::length(near_point), df = glm::length(far_point), k = 0.08f;
    // The near box is closer than the linear fog's start of 5, so its factor is 1. For exp2 the
    // factors are about 0.947 near and 0.207 far.
    const Case cases[] = {
        {R"("fog_mode": "exp2", "fog_density": 0.08)", std::exp(-(k * dn) * (k * dn)), std::exp(-(k * df) * (k * df))},
        {R"("fog_mode": "linear", "fog_start": 5, "fog_end": 20)", 1.0f, (20 - df) / 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env);
        std::string env = R"({"name": "Env", "components": [{"type": "Environment", "fog": true, "fog_color": [0, 0, 0, 1], )" +
                          std::string(c.env) + "}]}";
        Image img = draw(scene(env + ", " + box("Near", "[-1.5, 0, 3]", kWhiteUnlit) + ", " +
                               box("Far", "[6, 0, 15]", kWhiteUnlit, R"(, "scale": [3, 3, 1])")));
        auto near = at_world(img, near_point), far = at_world(img, far_point);
        EXPECT_NEAR(near[0], encoded(c.near_factor), 3);
        EXPECT_NEAR(far[0], encoded(c.far_factor), 3);
        EXPECT_LT(far[0], near[0]);
    }
    // Switching the fog off at run time draws the far box at full brightness.
    RenderSettings::of(tw.world()).fog = false;
    Image img = step();
    EXPECT_EQ(at_world(img, {6, 0, 14.5f})[0], 255);
}

TEST_F(Draw, LitBoxIsBrightOnTheLightsSideOnly) {
    // The box turned 45 degrees shows a face to the left and one to the right; the light shines
    // towards +x, so only the left face (normal towards -x) faces it.
    Image img = draw(scene(R"({"name": "Env", "components": [{"type": "Environment", "ambient": [0, 0, 0, 1]}]},
        {"name": "Sun", "rotation": [0, 90, 0], "components": [{"type": "Light", "kind": "directional", "intensity": 1}]}, )" +
                           box("Box", "[0, 0, 3]", kWhiteLit, R"(, "rotation": [0, 45, 0], "scale": [1.2, 1.2, 1.2])")));
    // The 1.2 box turned by 45 degrees points an edge at the camera, 0.6 * sqrt(2) = 0.85 in front
    // of its centre. Moving 0.3 to either side along a face leaves 0.55, so both points lie on the
    // faces.
    auto left = at_world(img, {-0.3f, 0, 3 - 0.55f}), right = at_world(img, {0.3f, 0, 3 - 0.55f});
    // cos 45 of full white light on the left face; nothing on the right one.
    EXPECT_NEAR(left[0], encoded(std::cos(glm::radians(45.0f))), 3);
    // Black ambient light makes an exact zero possible; any other ambient colour would brighten
    // the face that is turned away.
    EXPECT_EQ(sum(right), 0);
    // The light's colour and intensity set at run time.
    Light& sun = tw.get<Light>("Sun");
    sun.color = {1, 0, 0, 1};
    sun.intensity = 0.5f;
    img = step();
    left = at_world(img, {-0.3f, 0, 3 - 0.55f});
    // Half of cos 45 is 0.354, about byte 160, down from 219 at full intensity. Green must be 0
    // because the light is now pure red.
    EXPECT_NEAR(left[0], encoded(0.5f * std::cos(glm::radians(45.0f))), 3);
    EXPECT_EQ(left[1], 0);
    // A switched-off light gives no light.
    sun.set_enabled(false);
    img = step();
    EXPECT_EQ(sum(at_world(img, {-0.3f, 0, 3 - 0.55f})), 0);
}

TEST_F(Draw, PointLightFallsOffWithDistanceAndEndsAtItsRange) {
    Image img = draw(scene(R"({"name": "Env", "components": [{"type": "Environment", "ambient": [0, 0, 0, 1]}]},
        {"name": "Lamp", "position": [0, 0, 3.5], "components": [{"type": "Light", "kind": "point", "range": 3, "intensity": 2}]}, )" +
                           box("Wall", "[0, 0, 5]", kWhiteLit, R"(, "scale": [20, 20, 1])")));
    // The wall's front is at z = 4.5, one unit behind the lamp. The three points are 1, 1.8 and
    // 3.16 units from it, so the first two are within its range of 3 and the last is past it.
    auto centre = at_world(img, {0, 0, 4.5f}), side = at_world(img, {1.5f, 0, 4.5f}), out = at_world(img, {3.0f, 0, 4.5f});
    // The centre may saturate at 255, so this holds only while the side point stays below that.
    // Raising the lamp's intensity could make both 255 and fail the test.
    EXPECT_GT(centre[0], side[0]);
    EXPECT_GT(side[0], 0);
    EXPECT_EQ(out[0], 0);  // 3.2 units from the lamp, past its range of 3
}

TEST_F(Draw, ShadowingSpotLightLeavesAShadowBehindABox) {
    const std::string env = R"({"name": "Env", "components": [{"type": "Environment", "ambient": [0, 0, 0, 1]}]})";
    const std::string floor = R"({"name": "Floor", "position": [0, -1, 4], "components": [
        {"type": "MeshFilter", "mesh": "plane"}, {"type": "MeshRenderer", "material": {"kind": "lit"}}]})";
    const std::string spot = R"({"name": "Spot", "position": [-2, 3, 4], "components": [
        {"type": "Light", "kind": "spot", "range": 15, "spot_angle": 60, "intensity": 3, "shadows": true}]})";
    // Loaded without draw(), since the camera and spot get their final placement below, before the
    // first frame is rendered.
    tw.load(scene(env + ", " + floor + ", " + spot + ", " + box("Box", "[-0.5, 0, 4]", kWhiteLit, R"(, "scale": [0.5, 0.5, 0.5])"),
                  R"(, "fov": 70)"));
    // Position comes before look_at, because the direction to the target depends on where the
    // camera stands.
    tw.object("MainCamera").placement().set_position({0, 3, 0});
    tw.object("MainCamera").placement().look_at({0, -1, 4});
    tw.object("Spot").placement().look_at({1, -1, 4});
    Image img = step();
    // The ray from the light through the box's centre meets the floor at (0, -1, 4).
    auto shadowed = at_world(img, {0.05f, -1, 4}), lit = at_world(img, {0.05f, -1, 5.2f});
    // A floor that is bright enough keeps the ratio below from resting on a few byte steps.
    EXPECT_GT(sum(lit), 60);
    EXPECT_LT(sum(shadowed) * 4, sum(lit)) << sum(shadowed) << " vs " << sum(lit);
    EXPECT_GT(renderer->stats().shadow_casters, 0);
    // Without shadows that floor point is lit like its neighbour.
    tw.get<Light>("Spot").shadows = false;
    img = step();
    // `lit` still comes from the frame with shadows. Half of it is enough, since the two floor
    // points differ a little in angle and distance to the light.
    EXPECT_GT(sum(at_world(img, {0.05f, -1, 4})) * 2, sum(lit));
}

TEST_F(Draw, RendererInstanceMaterialChangesOnlyItsOwnRenderer) {
    // Both boxes name the same material, so they share one.
    const char* grey = R"({"kind": "unlit", "colors": {"_Color": [0.5, 0.5, 0.5, 1]}})";
    Image img = draw(scene(box("A", "[-1, 0, 4]", grey) + ", " + box("B", "[1, 0, 4]", grey)));
    MeshRenderer& a = tw.get<MeshRenderer>("A");
    MeshRenderer& b = tw.get<MeshRenderer>("B");
    // The premise of the test: without sharing at the start, the later checks on separate
    // materials would prove nothing.
    ASSERT_EQ(a.shared_material(), b.shared_material());
    // The first call to material() gives this renderer its own instance. From then on
    // shared_material() on `a` no longer returns what `b` uses, as the checks below require.
    a.material()->set_color("_Color", {1, 0, 0, 1});
    EXPECT_TRUE(a.has_instance());
    EXPECT_NE(a.shared_material(), b.shared_material());
    EXPECT_EQ(b.shared_material()->get_color("_Color"), (Color{0.5f, 0.5f, 0.5f, 1}));
    img = step();
    auto pa = at_world(img, {-1, 0, 3.5f}), pb = at_world(img, {1, 0, 3.5f});
    EXPECT_EQ(pa[0], 255);
    EXPECT_EQ(pa[1], 0);
    EXPECT_EQ(pb[0], pb[1]);
    // Material colours count as sRGB values: 0.5 comes back as 0.5 * 255, about 128, where a
    // linear 0.5 would be 188.
    EXPECT_NEAR(pb[0], 128, 2);
    // Writing the shared material changes every renderer still sharing it, not the instance.
    b.shared_material()->set_color("_Color", {0, 0, 1, 1});
    img = step();
    pa = at_world(img, {-1, 0, 3.5f});
    pb = at_world(img, {1, 0, 3.5f});
    EXPECT_EQ(pa[0], 255);
    EXPECT_EQ(pb[2], 255);
    EXPECT_EQ(pb[0], 0);
}

TEST_F(Draw, SwitchingOnlyTheRendererHidesTheObject) {
    Image img = draw(scene(box("Ghost", "[0, 0, 3]", kWhiteUnlit)));
    EXPECT_EQ(sum(img.at(kWidth / 2, kHeight / 2)), 765);
    MeshRenderer& r = tw.get<MeshRenderer>("Ghost");
    r.set_enabled(false);
    img = step();
    EXPECT_EQ(sum(img.at(kWidth / 2, kHeight / 2)), 0);
    // Disabling the renderer must not deactivate the object, so its other components remain
    // active.
    EXPECT_TRUE(tw.object("Ghost").active_in_scene());
    r.set_enabled(true);
    img = step();
    EXPECT_EQ(sum(img.at(kWidth / 2, kHeight / 2)), 765);
}

TEST_F(Draw, MeshBuiltFromArraysAtRunTimeShowsAScrollingRepeatingTexture) {
    // A quad of four corners in front of the camera, textured with static noise that repeats.
    tw.load(scene(R"({"name": "Static", "components": [{"type": "MeshFilter"},
        {"type": "MeshRenderer", "material": {"kind": "unlit", "textures": {"_MainTex":
            {"procedural": "noise", "size": 16, "seed": 3}}}}]})"));
    auto mesh = std::make_shared<Mesh>("ScreenMesh");
    std::vector<Vec3> verts = {{-2, 2, 1.5f}, {2, 2, 1.5f}, {-2, -2, 1.5f}, {2, -2, 1.5f}};
    std::vector<Vec2> uv = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    // Both triangles run clockwise as the camera sees them. For the first, the cross product of
    // its edges (4, 0, 0) and (0, -4, 0) points along -z, towards the camera, which is the normal
    // checked below.
    std::vector<std::int32_t> tris = {0, 1, 2, 2, 1, 3};
    mesh->set_vertices(verts);
    mesh->set_uvs(uv);
    mesh->set_triangles(tris);
    // Bounds and normals are derived from the vertices, and the normals from the triangles too, so
    // these calls come after the arrays are set.
    mesh->recalculate_bounds();
    mesh->recalculate_normals();
    tw.get<MeshFilter>("Static").set_mesh(mesh);
    EXPECT_EQ(mesh->normals()[0], Vec3(0, 0, -1));
    Image first = step();
    int differing = 0;
    for (int step_no = 0; step_no < 3; ++step_no) {
        // With repetition only the fraction counts: each step shifts the 16-texel noise by 0.37
        // and 0.39 of its size, about 6 texels both ways. Were the coordinates clamped, they would
        // leave 0..1 and show a single edge texel.
        for (Vec2& t : uv) t += Vec2(3.37f, -7.61f);  // far outside 0..1: the texture repeats
        // The filter holds the same mesh, so new coordinates written here must reach the next
        // frame without another set_mesh.
        mesh->set_uvs(uv);
        Image next = step();
        differing = 0;
        int black = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                differing += first.at(x, y) != next.at(x, y);
                black += sum(next.at(x, y)) == 0;
            }
        // More than 1536 of the 6144 pixels must change; neighbouring noise texels can be alike,
        // so not all of them will.
        EXPECT_GT(differing, kWidth * kHeight / 4);
        EXPECT_LT(black, kWidth * kHeight / 4);  // still textured everywhere, not clamped to an edge
        first = next;
    }
    // Moving the texture by its material offset changes the picture the same way.
    tw.get<MeshRenderer>("Static").material()->set_texture_offset("_MainTex", {0.5f, 0.25f});
    // `first` holds the last scrolled frame by now, so the material offset is the one thing that
    // differs between the two pictures.
    Image moved = step();
    differing = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) differing += first.at(x, y) != moved.at(x, y);
    EXPECT_GT(differing, kWidth * kHeight / 4);
}

TEST_F(Draw, SkyIsTintedByItsSharedMaterial) {
    Image img = draw(R"({"objects": [
        {"name": "Env", "components": [{"type": "Environment", "sky": {"kind": "sky", "colors": {"_Tint": [0.5, 0.5, 0.5, 1]}}}]},
        {"name": "MainCamera", "tag": "MainCamera", "components": [{"type": "Camera"}]}]})");
    auto grey = img.at(kWidth / 2, kHeight / 2);
    // The camera has no "clear" entry here, unlike the one from scene(), and the sky appears
    // behind it.
    EXPECT_GT(sum(grey), 3 * 150);  // a neutral tint keeps the plain gradient near white at the horizon
    RenderSettings::of(tw.world()).sky->set_color("_Tint", {0, 0, 0, 1});
    img = step();
    EXPECT_EQ(sum(img.at(kWidth / 2, kHeight / 2)), 0);
    RenderSettings::of(tw.world()).sky->set_color("_Tint", {0.25f, 0, 0, 1});
    img = step();
    auto red = img.at(kWidth / 2, kHeight / 2);
    EXPECT_GT(red[0], 0);
    EXPECT_EQ(red[1], 0);
}

TEST_F(Draw, BrightnessScalesTheLightOfTheFrame) {
    const std::string s = scene(box("Box", "[0, 0, 3]", R"({"kind": "unlit", "colors": {"_Color": [0.5, 0.5, 0.5, 1]}})"));
    Image img = draw(s);
    int full = img.at(kWidth / 2, kHeight / 2)[0];
    renderer->set_display_brightness(0.5f);
    img = step();
    // The scaling is done in linear light: sRGB 0.5 decodes to 0.214, half of that is 0.107, and
    // this encodes to 92. Halving the byte itself would give 64.
    EXPECT_NEAR(img.at(kWidth / 2, kHeight / 2)[0], encoded(0.5f * decoded(0.5f)), 2);
    EXPECT_LT(img.at(kWidth / 2, kHeight / 2)[0], full);
}

TEST_F(Draw, IdenticalObjectsDrawInOneInstancedCallAndOffScreenOnesAreCulled) {
    Image img = draw(R"({"objects": [
        {"name": "MainCamera", "tag": "MainCamera", "components": [{"type": "Camera", "clear": "color"}]},
        {"name": "Grid", "position": [0, 0, 20], "components": [{"type": "MeshGrid", "count": 100, "columns": 10,
          "rows": 10, "material": {"kind": "unlit"}}]},
        {"name": "Behind", "position": [0, 0, -20], "components": [{"type": "MeshGrid", "count": 30, "columns": 10,
          "rows": 3, "material": {"kind": "unlit"}}]}]})");
    // The 100 grid cells share mesh and material, so one call draws them. The 30 cells behind the
    // camera count as culled and appear in neither of the other figures.
    EXPECT_EQ(renderer->stats().draw_calls, 1);
    EXPECT_EQ(renderer->stats().instances, 100);
    EXPECT_EQ(renderer->stats().culled, 30);
}

TEST_F(Draw, TwoViewsSideBySideEachFillTheirOwnViewport) {
    tw.load(scene(box("Box", "[0, 0, 3]", kWhiteUnlit)));
    renderer->set_view_pass([](Renderer& r) {
        // A view is a copy of the main camera's settings, so the changes below leave the camera as
        // it is.
        RenderView left = r.camera_view(*r.main_camera());
        left.width = r.frame_width() / 2;
        // Half of 96 by 64 is 48 by 64, an aspect of 0.75. Keeping the full frame's 1.5 would
        // squash the box.
        left.aspect = static_cast<float>(left.width) / static_cast<float>(r.frame_height());
        left.background = {1, 0, 0, 1};
        // Copied after the width and aspect are set, so the right view inherits both and differs
        // in x, background and eye position.
        RenderView right = left;
        right.x = left.width;
        right.background = {0, 0, 1, 1};
        right.position.x += 10;  // the box is out of this eye's view
        r.draw_view(left);
        r.draw_view(right);
    });
    Image img = step();
    EXPECT_EQ(img.at(1, 1)[0], 255);
    // Green tells the white box from the red background, whose green is 0.
    EXPECT_EQ(img.at(kWidth / 4, kHeight / 2)[1], 255);  // the box, in the middle of the left half
    EXPECT_EQ(img.at(kWidth - 2, 1)[2], 255);
    EXPECT_EQ(img.at(3 * kWidth / 4, kHeight / 2)[2], 255);
    EXPECT_EQ(img.at(3 * kWidth / 4, kHeight / 2)[0], 0);
    // An empty function takes the custom pass away, and the normal full-frame view returns: the
    // box is back in the centre of the whole frame.
    renderer->set_view_pass({});
    img = step();
    EXPECT_EQ(sum(img.at(kWidth / 2, kHeight / 2)), 765);
}

TEST_F(Draw, OverlayPassesRunAfterTheSceneWithTheFrameSize) {
    std::vector<std::pair<int, int>> calls;
    // The callback writes to the local `calls`, and the id returned here is what later removes it.
    int id = renderer->add_overlay_pass([&](int w, int h) { calls.emplace_back(w, h); });
    tw.load(scene(""));
    tw.step(2);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{kWidth, kHeight}, {kWidth, kHeight}}));
    EXPECT_EQ(tw->app().screen_width(), kWidth);
    EXPECT_EQ(tw->app().screen_height(), kHeight);
    renderer->remove_overlay_pass(id);
    tw.step();
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(Draw, ScreenshotFileHoldsTheFrame) {
    TempDir dir;
    Image img = draw(scene(box("Red", "[0, 0, 3]", R"({"kind": "unlit", "colors": {"_Color": [1, 0, 0, 1]}})")));
    ASSERT_TRUE(renderer->save_screenshot(dir / "shot.png"));
    // The asset root becomes the temporary folder, so the plain file name below finds the picture
    // just saved.
    tw->assets().set_root(dir.path());
    auto png = tw->assets().load<Texture>(std::string("shot.png"));
    ASSERT_EQ(png->width(), kWidth);
    ASSERT_EQ(png->height(), kHeight);
    // Compares all four channels with the frame read back, so saving and loading must neither
    // convert nor reorder the colours.
    EXPECT_EQ(png->pixel(kWidth / 2, kHeight / 2), img.at(kWidth / 2, kHeight / 2));
    EXPECT_EQ(png->pixel(kWidth / 2, kHeight / 2)[0], 255);
    EXPECT_EQ(png->pixel(0, 0), img.at(0, 0));
}

// A device without desktop OpenGL 3.3 core: Mesa told to offer only OpenGL 3.0 there. Mesa reads
// that setting once per process, so the frame is drawn by a copy of this test program.
TEST(ContextFallback, WithoutOpenGl33CoreTheRendererDrawsWithOpenGlEs) {
    // The parent sets this variable for its child. Without the check the child would start another
    // copy of itself, and so on without end.
    if (std::getenv("DH_ES_FALLBACK_CHILD")) {
        TestWorld tw;
        Renderer* r = install_drawing(tw, kWidth, kHeight);
        ASSERT_TRUE(r && r->drawing());
        EXPECT_TRUE(r->gles());
        EXPECT_TRUE(tw.logged("render: OpenGL 3.3 core is not available here; drawing with OpenGL ES 3.0"));
        // Red emission needs no light, so the centre is full red without one in the scene.
        tw.load(scene(box("Red", "[0, 0, 3]", R"({"kind": "lit", "colors": {"_EmissionColor": [1, 0, 0, 1]}})")));
        tw.step();
        const Image img = r->read_frame();
        EXPECT_EQ(img.at(kWidth / 2, kHeight / 2)[0], 255);
        EXPECT_EQ(img.at(0, 0)[0], 0);
        return;
    }
    // On Linux this link names the running executable, so the child is the same build wherever it
    // is started from.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Variables written before a command apply to that command alone, so the parent's own
    // environment is unchanged. Standard error joins standard output so that `out` holds
    // everything for the failure message.
    const std::string command = "MESA_GL_VERSION_OVERRIDE=3.0 DH_ES_FALLBACK_CHILD=1 SDL_VIDEODRIVER=offscreen '" + self +
                                "' --gtest_filter=ContextFallback.* 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, child)) out += buf;
    // The output is read to its end before pclose waits for the child, which could otherwise block
    // on a full pipe. GoogleTest exits with a nonzero code when a test fails.
    EXPECT_EQ(pclose(child), 0) << out;
    // The exit code alone would also accept a filter that matched nothing. The text expects
    // exactly one test, so adding another to ContextFallback means changing it.
    EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
}

}  // namespace
}  // namespace dh::test

namespace dh::test {
namespace {

TEST_F(Draw, OpenGlEsContextDrawsTheSameFrameWithTheSameShaders) {
    const std::string s = scene(R"({"name": "Env", "components": [{"type": "Environment", "fog": true, "fog_density": 0.05,
        "fog_color": [0.2, 0.2, 0.3, 1]}]},
        {"name": "Spot", "position": [0, 2, 1], "rotation": [60, 0, 0], "components": [
            {"type": "Light", "kind": "spot", "range": 12, "spot_angle": 70, "intensity": 2, "shadows": true}]},
        {"name": "Sun", "rotation": [30, -40, 0], "components": [{"type": "Light", "kind": "directional", "intensity": 0.4}]},
        {"name": "Floor", "position": [0, -1, 4], "components": [{"type": "MeshFilter", "mesh": "plane"},
            {"type": "MeshRenderer", "material": {"kind": "lit", "textures": {"_MainTex": {"procedural": "wood", "size": 32}}}}]},
        {"name": "Ball", "position": [0.5, 0, 4], "components": [{"type": "MeshFilter", "mesh": "sphere"},
            {"type": "MeshRenderer", "material": {"kind": "lit"}}]},
        {"name": "Veil", "position": [0, 0, 2], "components": [{"type": "MeshFilter", "mesh": "quad"},
            {"type": "MeshRenderer", "material": {"kind": "transparent", "colors": {"_TintColor": [1, 0.5, 0.2, 0.4]}}}]})");
    Image core = draw(s);

    // Set before install_drawing, which must see it when it creates the context, and removed right
    // afterwards so that later tests in this process are unaffected, even if the assertion below
    // fails.
    setenv("DREADHOUSE_GLES", "1", 1);
    TestWorld es;
    Renderer* es_renderer = install_drawing(es, kWidth, kHeight);
    unsetenv("DREADHOUSE_GLES");
    ASSERT_TRUE(es_renderer->gles());
    es.load(s);
    es.step();
    Image img = es_renderer->read_frame();
    // The loop below indexes both arrays with one counter, so their sizes must match first.
    ASSERT_EQ(img.rgba.size(), core.rgba.size());
    int worst = 0, lit = 0;
    for (std::size_t i = 0; i < img.rgba.size(); ++i) worst = std::max(worst, std::abs(img.rgba[i] - core.rgba[i]));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) lit += sum(core.at(x, y)) > 60;
    // Compares the bytes of all channels, alpha included; a difference of 2 leaves room for
    // rounding between the two kinds of context.
    EXPECT_LE(worst, 2);
    EXPECT_GT(lit, kWidth * kHeight / 4);  // a scene worth comparing
}

}  // namespace
}  // namespace dh::test
