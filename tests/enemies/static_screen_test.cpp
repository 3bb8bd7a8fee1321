#include <algorithm>
#include <cmath>

#include "enemies/StaticScreen.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/renderer.h"
#include "tests/enemies/enemies_fixture.h"
#include "tests/platform/render/draw_fixture.h"

namespace dh::test {
namespace {

using enemies::EnemyScript;
using enemies::StaticScreen;

namespace scene {
using namespace dh::test::scene;

/// The static material: noise tinted by "_Color", blended by its alpha, drawn over everything.
inline json static_material() {
    return json::parse(R"({"kind": "transparent", "colors": {"_Color": [0.3, 0.3, 0.3, 1]},
        "textures": {"_MainTex": {"texture": {"procedural": "noise", "size": 64}}},
        "depth_test": false, "order": 100, "fog": false})");
}

/// The main camera at `position` turned by `rotation`, with the overlay "Static" as its child at
/// the camera's own place.
inline json camera_with_overlay(std::vector<float> position = {0, 0, 0}, std::vector<float> rotation = {0, 0, 0},
                                json overlay_fields = json::object(), float aspect = 16.0f / 9.0f) {
    json screen = {{"type", "static screen"}};
    screen.update(overlay_fields);
    return {{"name", "MainCamera"},
            {"tag", "MainCamera"},
            {"position", position},
            {"rotation", rotation},
            {"components", {{{"type", "Camera"}, {"fov", 60}, {"aspect", aspect}}}},
            {"children",
             {{{"name", "Static"},
               {"components", {{{"type", "MeshFilter"}}, {{"type", "MeshRenderer"}, {"material", static_material()}}, screen}}}}}};
}

/// A stalker that never runs its step (there is no player), holding `health`.
inline json still_enemy(float health) { return stalker({0, 0, 50}, 0, {{"health", health}}); }

}  // namespace scene

class Static : public EnemyTest {
protected:
    void start(std::vector<json> list) {
        load(scene::objects(std::move(list)));
        tw.step();
    }
    StaticScreen& overlay() { return tw.get<StaticScreen>("MainCamera/Static"); }
    Color color() { return tw.get<MeshRenderer>("MainCamera/Static").material()->get_color("_Color"); }
    void expect_covers_view() { expect_overlay_covers_view(tw, "MainCamera", "MainCamera/Static"); }
};

void expect_near(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST_F(Static, TheQuadFillsTheViewAtItsDistance) {
    start({scene::camera_with_overlay(), scene::still_enemy(100)});
    const StaticScreen& s = overlay();
    ASSERT_TRUE(s.mesh);
    EXPECT_EQ(s.mesh->name(), "ScreenMesh");
    EXPECT_EQ(tw.get<MeshFilter>("MainCamera/Static").mesh, s.mesh);
    const float hh = 0.57735f, hw = 1.02640f;  // tan 30 degrees, times 16:9
    ASSERT_EQ(s.mesh->vertices().size(), 4u);
    expect_near(s.mesh->vertices()[0], {-hw, hh, 1});
    expect_near(s.mesh->vertices()[1], {hw, hh, 1});
    expect_near(s.mesh->vertices()[2], {-hw, -hh, 1});
    expect_near(s.mesh->vertices()[3], {hw, -hh, 1});
    EXPECT_EQ(s.mesh->triangles(), (std::vector<std::int32_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(s.tris, s.mesh->triangles());
    EXPECT_EQ(s.mesh->normals().size(), 4u);
    expect_covers_view();
}

TEST_F(Static, OnATurnedAndTiltedCameraTheQuadStillCoversTheViewAndTurnsWithIt) {
    // The house switches the overlay on wherever the player happens to look.
    start({scene::camera_with_overlay({2, 1.8f, -5}, {25, 135, 0}), scene::still_enemy(100)});
    expect_covers_view();
    EXPECT_NEAR(glm::distance(overlay().verts[0], Vec3(-1.02640f, 0.57735f, 1)), 0, 1e-4f);
    tw.object("MainCamera").placement().set_euler_angles({-10, 300, 0});
    tw.object("MainCamera").placement().set_position({-4, 1.8f, 7});
    tw.step();
    expect_covers_view();
}

TEST_F(Static, CornersComeFromTheCamerasWorldAxesAndItsOffsetFromTheOverlay) {
    // The overlay at the root, away from a camera that looks along +x: the corners are stored
    // in the overlay's coordinates, offset by the camera's position.
    json cam = scene::camera_with_overlay({0, 1, 0}, {0, 90, 0}, {{"distance", 2}}, 2.0f);
    json overlay = cam["children"][0];
    cam.erase("children");
    overlay["name"] = "Static";
    overlay["position"] = {3, 0, 0};
    load(scene::objects({cam, overlay, scene::still_enemy(100)}));
    tw.step();
    const StaticScreen& s = tw.get<StaticScreen>("Static");
    const Vec3 p{-3, 1, 0}, r{0, 0, -1}, u{0, 1, 0}, f{1, 0, 0};
    const float hh = 2 * std::tan(30 * 0.017453292f), hw = hh * 2;
    expect_near(s.verts[0], p - r * hw + u * hh + f * 2.0f);
    expect_near(s.verts[1], p + r * hw + u * hh + f * 2.0f);
    expect_near(s.verts[2], p - r * hw - u * hh + f * 2.0f);
    expect_near(s.verts[3], p + r * hw - u * hh + f * 2.0f);
    // Built once: a later change of the camera does not rebuild it.
    tw.get<Camera>("MainCamera").fov = 90;
    tw.object("MainCamera").placement().set_position({5, 5, 5});
    tw.step(3);
    expect_near(s.mesh->vertices()[0], p - r * hw + u * hh + f * 2.0f);
}

TEST_F(Static, OpacityIsTheLostHealthAndOnlyTheAlphaChanges) {
    const std::pair<float, float> cases[] = {{100, 0}, {50, 0.5f}, {0, 1}, {75, 0.25f}};
    for (auto [health, alpha] : cases) {
        SCOPED_TRACE(health);
        start({scene::camera_with_overlay(), scene::still_enemy(health)});
        EXPECT_FLOAT_EQ(overlay().theAlpha, alpha);
        Color c = color();
        EXPECT_FLOAT_EQ(c.a, alpha);
        EXPECT_EQ(c.r, 1);  // Startup made the tint white
        auto& material = *tw.get<MeshRenderer>("MainCamera/Static").material();
        material.set_color("_Color", Color{0.2f, 0.4f, 0.6f, 0.9f});
        tw.get<EnemyScript>("Enemy").health = 10;
        tw.step();
        EXPECT_EQ(color(), (Color{0.2f, 0.4f, 0.6f, (100 - 10) * 0.01f}));
    }
    // Only this renderer's own copy of the material is written.
    start({scene::camera_with_overlay(), scene::still_enemy(0)});
    auto& r = tw.get<MeshRenderer>("MainCamera/Static");
    EXPECT_TRUE(r.has_instance());
    EXPECT_EQ(overlay().theMaterial, r.material());
}

TEST_F(Static, TheTextureJumpsEveryFrameAndWandersWithoutBoundEvenAtTimeScaleZero) {
    start({scene::camera_with_overlay(), scene::still_enemy(40)});
    const StaticScreen& s = overlay();
    tw->time().set_scale(0);
    float furthest = 0;
    Vec2 last = s.uv[2];
    for (int i = 0; i < 3000; ++i) {
        tw.step();
        const Vec2 step = s.uv[2] - last;
        ASSERT_LE(std::abs(step.x), 0.5f + 1e-4f);
        ASSERT_LE(std::abs(step.y), 0.5f + 1e-4f);
        ASSERT_GT(std::abs(step.x) + std::abs(step.y), 0) << "frame " << i;
        last = s.uv[2];
        // All four corners move together: the quad shows one whole tile.
        ASSERT_NEAR(s.uv[1].x - s.uv[0].x, 1, 1e-3f);
        ASSERT_NEAR(s.uv[0].y - s.uv[2].y, 1, 1e-3f);
        furthest = std::max({furthest, std::abs(last.x), std::abs(last.y)});
    }
    EXPECT_EQ(s.mesh->uvs()[2], s.uv[2]);  // handed to the mesh
    EXPECT_GT(furthest, 2);                 // not wrapped back into one tile
    EXPECT_FLOAT_EQ(s.theAlpha, 0.6f);      // health stood still
}

TEST_F(Static, WithoutAStalkerTheQuadIsBuiltButStaysOpaqueWhiteAndStill) {
    json enemy = scene::still_enemy(0);
    enemy["name"] = "Stalker";  // not "Enemy"
    start({scene::camera_with_overlay(), enemy});
    const Vec2 uv = overlay().uv[0];
    tw.step(5);
    EXPECT_EQ(overlay().mesh->vertices().size(), 4u);
    EXPECT_EQ(color(), (Color{1, 1, 1, 1}));
    EXPECT_EQ(overlay().uv[0], uv);
    // Referenced by the scene, the same stalker drives it.
    json cam = scene::camera_with_overlay({0, 0, 0}, {0, 0, 0}, {{"theEnemy", "Stalker"}});
    start({cam, enemy});
    EXPECT_EQ(color().a, 1);
    EXPECT_NE(overlay().uv[0], Vec2(0, 1));
}

TEST_F(Static, WithoutACameraNothingIsBuiltAndNothingBreaks) {
    json cam = scene::camera_with_overlay({0, 0, 0}, {0, 0, 0}, {{"theEnemy", "Enemy"}});
    cam["tag"] = "Untagged";
    start({cam, scene::still_enemy(30)});
    tw.step(5);
    EXPECT_FALSE(overlay().mesh);
    EXPECT_FALSE(overlay().theMaterial);
    EXPECT_TRUE(tw.get<MeshFilter>("MainCamera/Static").mesh == nullptr);
}

TEST_F(Static, SwitchedOnWithTheStalkerInOneStepTheOverlayFindsIt) {
    json cam = scene::camera_with_overlay();
    cam["children"][0]["active"] = false;
    json enemy = scene::still_enemy(20);
    enemy["active"] = false;
    start({cam, enemy});
    tw.object("Enemy").set_active(true);
    tw.object("MainCamera/Static").set_active(true);
    tw.step();
    EXPECT_TRUE(overlay().theEnemy);
    EXPECT_FLOAT_EQ(overlay().theAlpha, 0.8f);
}

// ---- drawn ----

class StaticDrawn : public ::testing::Test {
protected:
    static constexpr int kWidth = 160, kHeight = 90;
    StaticDrawn() {
        register_all();
        install_drawing(tw, kWidth, kHeight);
    }
    /// The frame with a white wall behind the overlay, at this health, after `frames` frames.
    Image frame_at(float health, int frames = 2, json material = scene::static_material()) {
        json wall = json::parse(R"({"name": "Wall", "position": [0, 0, 5], "scale": [20, 20, 1], "components": [
            {"type": "MeshFilter", "mesh": "quad"},
            {"type": "MeshRenderer", "material": {"kind": "unlit", "colors": {"_Color": [1, 1, 1, 1]}}}]})");
        json cam = scene::camera_with_overlay();
        cam["children"][0]["components"][1]["material"] = material;
        cam["components"][0]["clear"] = "color";
        cam["components"][0]["background"] = {0, 0, 0, 1};
        json enemy = scene::still_enemy(health);  // only the render module is installed here
        enemy["components"] = {enemy["components"][2]};
        enemy["components"][0]["enemySightedSFX"] = nullptr;
        tw.load(scene::objects({cam, wall, enemy}).dump());
        tw.step(frames);
        return Renderer::of(tw.world())->read_frame();
    }
    TestWorld tw;
};

TEST_F(StaticDrawn, AtFullHealthTheViewIsUntouchedAndAtZeroTheStaticCoversItAll) {
    const Image clear = frame_at(100);
    for (int y = 0; y < kHeight; y += 7)
        for (int x = 0; x < kWidth; x += 7) ASSERT_EQ(clear.at(x, y)[0], 255) << x << "," << y;
    const Image covered = frame_at(0);
    // Opaque noise over the white wall, corner to corner: hardly a pixel stays white and the
    // pixels differ from each other.
    int white = 0, lo = 255, hi = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            int v = covered.at(x, y)[0];
            white += v == 255;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    EXPECT_LT(white, kWidth * kHeight / 50);
    EXPECT_GT(hi - lo, 60);
    // Each corner region is covered: in every 8 x 8 corner block most pixels are no longer white.
    for (auto [cx, cy] : {std::pair{0, 0}, {kWidth - 8, 0}, {0, kHeight - 8}, {kWidth - 8, kHeight - 8}}) {
        int dark = 0;
        for (int y = cy; y < cy + 8; ++y)
            for (int x = cx; x < cx + 8; ++x) dark += covered.at(x, y)[0] < 250;
        EXPECT_GT(dark, 48) << cx << "," << cy;
    }
}

TEST_F(StaticDrawn, TheGamesStaticStillCoversTheViewWithNoiseOnceItsTextureHasWanderedFar) {
    // After 400 frames the texture has moved several tiles away: the shipped noise repeats, so
    // every corner still shows static rather than a smear of one edge texel.
    const Image covered = frame_at(0, 400, "materials/static_noise.json");
    const Vec2 wandered = tw.get<StaticScreen>("MainCamera/Static").uv[0] - Vec2(0, 1);
    EXPECT_GT(std::abs(wandered.x) + std::abs(wandered.y), 2);
    for (auto [cx, cy] : {std::pair{0, 0}, {kWidth - 16, 0}, {0, kHeight - 16}, {kWidth - 16, kHeight - 16}}) {
        int lo = 255, hi = 0, white = 0;
        for (int y = cy; y < cy + 16; ++y)
            for (int x = cx; x < cx + 16; ++x) {
                const int v = covered.at(x, y)[0];
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                white += v == 255;
            }
        EXPECT_GT(hi - lo, 40) << cx << "," << cy;
        EXPECT_LT(white, 16) << cx << "," << cy;
    }
}

}  // namespace
}  // namespace dh::test
