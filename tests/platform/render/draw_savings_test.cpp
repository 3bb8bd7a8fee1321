// Pixel tests of the work the renderer saves: a shadow map kept while nothing moves, draws
// hidden behind a covering overlay, and the render scale with dynamic resolution.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/render/camera.h"
#include "platform/render/frame_plan.h"
#include "platform/render/light.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/renderer.h"
#include "tests/platform/render/draw_fixture.h"
#include "tests/support/driver_compiles.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

using nlohmann::json;

constexpr int kW = 96;
constexpr int kH = 64;

json box(const std::string& name, Vec3 at, json material, Vec3 scale = Vec3(1)) {
    return {{"name", name},
            {"position", {at.x, at.y, at.z}},
            {"scale", {scale.x, scale.y, scale.z}},
            {"components", {{{"type", "MeshFilter"}, {"mesh", "box"}}, {{"type", "MeshRenderer"}, {"material", material}}}}};
}

json camera(json children = json::array()) {
    return {{"name", "MainCamera"},
            {"tag", "MainCamera"},
            {"position", {0, 3, 0}},
            {"rotation", {40, 0, 0}},
            {"components", {{{"type", "Camera"}, {"clear", "color"}, {"background", {0, 0, 0.2, 1}}}}},
            {"children", std::move(children)}};
}

/// A floor, a box and a shadowing spot light seen from above.
json shadow_scene(json camera_children = json::array()) {
    return {{"objects",
             {camera(std::move(camera_children)),
              {{"name", "Env"}, {"components", {{{"type", "Environment"}, {"ambient", {0, 0, 0, 1}}}}}},
              box("Floor", {0, -1.5f, 4}, {{"kind", "lit"}}, {10, 1, 10}),
              box("Box", {0, 0, 4}, {{"kind", "lit"}, {"colors", {{"_Color", {1, 0.5, 0.5, 1}}}}}, Vec3(0.6f)),
              {{"name", "Flashlight"},
               {"position", {0.5, 3, 2}},
               {"rotation", {60, -10, 0}},
               {"components",
                {{{"type", "Light"}, {"kind", "spot"}, {"range", 15}, {"spot_angle", 70}, {"intensity", 3}, {"shadows", true}}}}}}}};
}

class DrawSavings : public ::testing::Test {
protected:
    void SetUp() override {
        renderer = install_drawing(tw, kW, kH);
        ASSERT_TRUE(renderer && renderer->drawing());
    }
    Image frame() {
        tw.step();
        return renderer->read_frame();
    }
    TestWorld tw;
    Renderer* renderer = nullptr;
};

TEST_F(DrawSavings, ShadowMapIsDrawnAgainOnlyWhenItsLightOrACasterMoves) {
    tw.load(shadow_scene().dump());
    const Image first = frame();
    EXPECT_EQ(renderer->stats().shadow_redraws, 1);
    // Nothing moved: the map is kept and the picture is the same.
    EXPECT_EQ(frame().rgba, first.rgba);
    EXPECT_EQ(renderer->stats().shadow_maps, 1);
    EXPECT_EQ(renderer->stats().shadow_redraws, 0);
    // A caster moves: drawn again, and the shadow moves with it.
    SceneObject& b = tw.object("Box");
    b.placement().set_position({0.8f, 0, 4});
    const Image moved = frame();
    EXPECT_EQ(renderer->stats().shadow_redraws, 1);
    EXPECT_NE(moved.rgba, first.rgba);
    b.placement().set_position({0, 0, 4});
    EXPECT_EQ(frame().rgba, first.rgba);
    EXPECT_EQ(renderer->stats().shadow_redraws, 1);
    // So does the light.
    tw.object("Flashlight").placement().set_position({0.4f, 3, 2});
    frame();
    EXPECT_EQ(renderer->stats().shadow_redraws, 1);
    frame();
    EXPECT_EQ(renderer->stats().shadow_redraws, 0);
}

TEST_F(DrawSavings, OpaqueOverlayOverTheViewHidesTheSceneAndAClearOneIsNotDrawn) {
    json fade = {{"name", "fadeScreen"},
                 {"position", {0, 0, 0.5}},
                 {"scale", {2, 2, 1}},
                 {"components",
                  {{{"type", "MeshFilter"}, {"mesh", "quad"}},
                   {{"type", "MeshRenderer"},
                    {"material",
                     {{"kind", "transparent"}, {"depth_test", false}, {"order", 100}, {"colors", {{"_TintColor", {0.2, 0.4, 0.6, 1}}}}}}}}}};
    tw.load(shadow_scene({fade}).dump());
    const Image covered = frame();
    EXPECT_EQ(renderer->stats().hidden, 2);  // the floor and the box
    EXPECT_EQ(renderer->stats().shadow_maps, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) ASSERT_EQ(covered.at(x, y), covered.at(0, 0)) << x << "," << y;
    EXPECT_NE(covered.at(0, 0)[2], 0);
    // Faded out, it is left out and the scene shows as without it.
    auto& mr = *tw.object("MainCamera/fadeScreen").get<MeshRenderer>();
    mr.material()->set_color("_TintColor", {0.2f, 0.4f, 0.6f, 0});
    const Image clear = frame();
    EXPECT_EQ(renderer->stats().hidden, 1);
    tw.object("MainCamera/fadeScreen").set_active(false);
    EXPECT_EQ(frame().rgba, clear.rgba);
}

TEST_F(DrawSavings, TheLoadCompilesAndUploadsWhatPlayDrawsAndNothingShowsOfIt) {
    const json wood = {{"procedural", "wood"}, {"size", 16}};
    json scene = shadow_scene({{{"name", "Static"},
                                {"position", {0, 0, 0.5}},
                                {"scale", {2, 2, 1}},
                                {"components",
                                 {{{"type", "MeshFilter"}, {"mesh", "quad"}},
                                  {{"type", "MeshRenderer"},
                                   {"material",
                                    {{"kind", "transparent"},
                                     {"depth_test", false},
                                     {"colors", {{"_TintColor", {1, 1, 1, 0.1}}}},
                                     {"textures", {{"_MainTex", {{"procedural", "noise"}, {"size", 8}}}}}}}}}}}});
    scene["objects"][1]["components"][0].update({{"fog", true}, {"sky", {{"kind", "sky"}}}});
    // Behind the camera at first, with its own textures and a lamp of its own.
    scene["objects"].push_back(box("Behind", {0, 0, -4},
                                   {{"kind", "lit"},
                                    {"colors", {{"_EmissionColor", {0.2, 0.1, 0, 1}}}},
                                    {"textures", {{"_MainTex", wood}, {"_EmissionMap", wood}}}}));
    scene["objects"].push_back({{"name", "Lamp"},
                                {"position", {1, 1, -3}},
                                {"components", {{{"type", "Light"}, {"kind", "point"}, {"range", 4}}}}});
    // Shown in play: an object switched off at load, with a material of its own, and a lamp
    // switched off that lights the box behind with the other lamp.
    json shown = box("Shown", {-1, 0, 4},
                     {{"kind", "unlit"}, {"textures", {{"_MainTex", {{"procedural", "plaster"}, {"size", 16}}}}}});
    shown["active"] = false;
    scene["objects"].push_back(shown);
    scene["objects"].push_back({{"name", "Late lamp"},
                                {"position", {-1, 1, -3}},
                                {"components", {{{"type", "Light"}, {"kind", "point"}, {"range", 3}, {"enabled", false}}}}});
    tw.load(scene.dump());
    renderer->main_camera()->clear = CameraClear::Sky;
    frame();
    EXPECT_EQ(renderer->stats().first_uses, 0);
    // Turned round, and the flashlight moved onto the box behind: still nothing new.
    SceneObject& cam = tw.object("MainCamera");
    cam.placement().set_euler_angles({20, 180, 0});
    frame();
    EXPECT_EQ(renderer->stats().first_uses, 0);
    tw.object("Flashlight").placement().set_position({0, 2, -1});
    tw.object("Flashlight").placement().set_euler_angles({60, 180, 0});
    frame();
    EXPECT_EQ(renderer->stats().first_uses, 0);
    // Switched on in play, and seen after longer than unused uploads are kept.
    cam.placement().set_euler_angles({40, 0, 0});
    tw.step(700);
    tw.object("Shown").set_active(true);
    frame();
    EXPECT_EQ(renderer->stats().first_uses, 0);
    tw.object("Late lamp").get<Light>()->set_enabled(true);
    frame();
    EXPECT_EQ(renderer->stats().first_uses, 0);
    cam.placement().set_euler_angles({20, 180, 0});
    frame();
    EXPECT_EQ(renderer->stats().first_uses, 0);
    // A material given a feature in play needs a program the load could not know of.
    tw.object("Box").get<MeshRenderer>()->material()->set_color("_EmissionColor", {0, 0.3f, 0, 1});
    cam.placement().set_euler_angles({40, 0, 0});
    frame();
    EXPECT_GE(renderer->stats().first_uses, 1);
    frame();
    EXPECT_EQ(renderer->stats().first_uses, 0);
}

TEST_F(DrawSavings, TheDriverCompilesNothingInPlayForWhatTheLoadWarmedUp) {
    // As the house's creatures come out: a model of its own, shown in play, lit with a highlight
    // and both sides drawn, through the shadow, depth and colour passes of many frames.
    json scene = shadow_scene();
    json creature = box("Creature", {0.8f, 0.2f, 3.5f},
                        {{"kind", "lit"}, {"cull", "off"}, {"colors", {{"_MetallicRoughness", {0, 0.4, 0, 1}}}}},
                        Vec3(0.7f));
    creature["components"][0]["mesh"] = "sphere";
    creature["active"] = false;
    scene["objects"].push_back(creature);
    const long before = driver_compiles();
    tw.load(scene.dump());
    if (driver_compiles() == before) GTEST_SKIP() << "the GL driver compiles nothing through LLVM here";
    long compiles = driver_compiles();
    auto compiled = [&] {
        const long now = driver_compiles();
        return now - std::exchange(compiles, now);
    };
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(compiled(), 0) << "the frames before it is shown";
    tw.object("Creature").set_active(true);
    SceneObject& cam = tw.object("MainCamera");
    for (int i = 0; i < 12; ++i) {
        // Turned a little each frame, so that the draws' order and splits change.
        cam.placement().set_euler_angles({40.0f - static_cast<float>(i), static_cast<float>(i) * 2, 0});
        frame();
        EXPECT_EQ(compiled(), 0) << "frame " << i << " after it is shown";
    }
}

TEST_F(DrawSavings, DrawsThatMeetAtEqualDepthShowTheFirstPlannedWithOrWithoutADepthPass) {
    // Two spheres in one place, red and green: as drawn once in the planned order with a
    // less-than test, the first planned shows where they meet.
    struct Case {
        const char* what;
        float distance, size;
        bool depth_pass;
    };
    for (const Case& c : {Case{"small and far: no depth pass", 6, 1, false}, Case{"near: a depth pass", 2, 1.5f, true}}) {
        SCOPED_TRACE(c.what);
        json objects = {{{"name", "MainCamera"},
                         {"tag", "MainCamera"},
                         {"components", {{{"type", "Camera"}, {"fov", 60}, {"clear", "color"}, {"background", {0, 0, 0, 1}}}}}}};
        for (const auto& [name, color] : {std::pair{"Red", json{1, 0, 0, 1}}, std::pair{"Green", json{0, 1, 0, 1}}})
            objects.push_back({{"name", name},
                               {"position", {0, 0, c.distance}},
                               {"scale", {c.size, c.size, c.size}},
                               {"components",
                                {{{"type", "MeshFilter"}, {"mesh", "sphere"}},
                                 {{"type", "MeshRenderer"}, {"material", {{"kind", "unlit"}, {"colors", {{"_Color", color}}}}}}}}});
        tw.load(json{{"objects", objects}}.dump());
        const Image img = frame();
        EXPECT_EQ(renderer->stats().depth_draws > 0, c.depth_pass);
        const ViewPlan& plan = renderer->plan_view(renderer->camera_view(*renderer->main_camera()));
        ASSERT_EQ(plan.opaque.size(), 2u);
        const bool red_first = plan.opaque[0].material->get_color("_Color").r > 0;
        const auto centre = img.at(kW / 2, kH / 2);
        EXPECT_EQ(centre[0] > 200, red_first);
        EXPECT_EQ(centre[1] > 200, !red_first);
    }
}

TEST_F(DrawSavings, RenderScaleDrawsTheViewSmallerAndScalesItUpToTheFrame) {
    tw.load(shadow_scene().dump());
    const Image full = frame();
    renderer->set_render_scale(0.5f);
    EXPECT_EQ(renderer->render_scale(), 0.5f);
    const Image half = frame();
    ASSERT_EQ(half.width, kW);
    ASSERT_EQ(half.height, kH);
    // The same picture, coarser: close to the full one everywhere, exactly so nowhere near edges.
    int differ = 0;
    long total = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            differ += half.at(x, y) != full.at(x, y);
            for (int c = 0; c < 3; ++c) total += std::abs(half.at(x, y)[c] - full.at(x, y)[c]);
        }
    EXPECT_GT(differ, 0);
    EXPECT_LT(total / (kW * kH * 3), 12);
    // Back at 1 it is the full picture again; the scale stays within its bounds.
    renderer->set_render_scale(7);
    EXPECT_EQ(renderer->render_scale(), 1);
    EXPECT_EQ(frame().rgba, full.rgba);
    renderer->set_render_scale(0);
    EXPECT_EQ(renderer->render_scale(), 0.25f);
}

TEST_F(DrawSavings, ALoadWarmsUpAShareOfEachFrameBeforeTheSceneIsLetIn) {
    // A scene of several materials and lights, drawn first as a load in one frame does.
    json scene = shadow_scene();
    for (int i = 0; i < 6; ++i)
        scene["objects"].push_back(box("Box " + std::to_string(i), {i - 3.0f, 0, 6},
                                       {{"kind", i % 2 ? "lit" : "unlit"}, {"colors", {{"_Color", {0.1 * i, 0.5, 0.2, 1}}}}},
                                       Vec3(0.5f)));
    scene["objects"].push_back({{"name", "Lamp"}, {"position", {1, 1, 5}}, {"components", {{{"type", "Light"}, {"kind", "point"}}}}});
    tw.load(scene.dump());
    const int whole = renderer->stats().warm_up_draws;
    EXPECT_GT(whole, 8);
    tw.step(3);
    const Image in_one_frame = frame();

    // The same scene loaded from its file, one draw of the warm-up a frame.
    TempDir dir;
    std::filesystem::create_directories(dir / "scenes");
    std::ofstream(dir / "scenes" / "project.json") << R"({"scenes": [
        {"index": 0, "name": "empty", "file": "empty.json"}, {"index": 1, "name": "lit", "file": "lit.json"}]})";
    std::ofstream(dir / "scenes" / "empty.json") << R"({"objects": []})";
    std::ofstream(dir / "scenes" / "lit.json") << scene.dump();
    tw->scenes().set_data_root(dir.path());
    tw->scenes().load_project();
    tw->scenes().load_now(*tw->scenes().entry(0));
    tw->scenes().set_build_budget(4, 1);
    tw->scenes().load(1);
    int frames = 0, spread = 0;
    while (tw->scenes().loading() && frames < 200) {
        tw.step();
        ++frames;
        EXPECT_LE(renderer->stats().warm_up_draws, 1) << "frame " << frames;
        spread += renderer->stats().warm_up_draws;
    }
    EXPECT_EQ(tw->scenes().active_name(), "lit");
    EXPECT_EQ(spread, whole) << "every draw of the one-frame warm-up, a share at a time";
    EXPECT_GT(frames, whole);
    // Letting the scene in warmed up nothing more, play compiles and uploads nothing, and the
    // picture is the one-frame load's.
    tw.step();
    EXPECT_EQ(renderer->stats().first_uses, 0);
    tw.step(2);
    EXPECT_EQ(frame().rgba, in_one_frame.rgba);
}

TEST_F(DrawSavings, DynamicResolutionLowersTheScaleWhileFramesAreSlowAndRestoresIt) {
    tw.load(shadow_scene().dump());
    renderer->set_frame_time_target(1e-6f);  // every frame is too slow
    float lowest = 1;
    for (int i = 0; i < 400; ++i) {
        tw.step();
        lowest = std::min(lowest, renderer->render_scale());
    }
    EXPECT_FLOAT_EQ(renderer->render_scale(), 0.5f);  // half of the set scale at most
    EXPECT_FLOAT_EQ(lowest, 0.5f);
    renderer->set_frame_time_target(1e6f);  // every frame is fast
    tw.step(400);
    EXPECT_FLOAT_EQ(renderer->render_scale(), 1);
    renderer->set_frame_time_target(0);
    renderer->set_render_scale(0.6f);
    tw.step(100);
    EXPECT_FLOAT_EQ(renderer->render_scale(), 0.6f);  // fixed without a target
}

TEST_F(DrawSavings, MeshThatCannotBeUploadedIsNotDrawnAndTheLogSaysWhyOnce) {
    json scene = shadow_scene();
    json bad = box("Bad", {0, 0, 4}, {{"kind", "unlit"}, {"colors", {{"_Color", {1, 0, 0, 1}}}}});
    bad["components"][1]["cast_shadows"] = false;  // the shadow map's draws stay out of the count
    scene["objects"].push_back(bad);
    tw.load(scene.dump());
    // Made at run time: a loaded mesh file with these counts fails to load.
    auto mesh = std::make_shared<Mesh>("bad");
    const Vec3 corners[] = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
    const Vec3 normal[] = {{0, 0, -1}};
    const std::int32_t tris[] = {0, 2, 1};
    mesh->set_vertices(corners);
    mesh->set_triangles(tris);
    mesh->recalculate_bounds();
    mesh->set_normals(normal);
    tw.object("Bad").get<MeshFilter>()->set_mesh(mesh);
    frame();  // and the shadow map
    frame();
    const int draws = renderer->stats().draw_calls;
    EXPECT_EQ(draws, 2);  // the floor and the box
    int said = 0;
    for (const std::string& line : tw.log_texts())
        said += line.find("1 normals and 0 texture coordinates for 3 vertices; not drawn") != std::string::npos;
    EXPECT_EQ(said, 1);
    // Mended, it draws.
    mesh->set_normals({});
    frame();
    EXPECT_EQ(renderer->stats().draw_calls, draws + 1);
}

TEST_F(DrawSavings, VertexColoursTintTheMaterialAndMeshesWithoutThemStayWhite) {
    // Two quads side by side facing the camera: the left one red by its vertex colours, the right
    // one without colours; both unlit white.
    auto quad = [](const std::string& name, float x, bool coloured) {
        json mesh = {{"vertices", {{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}}},
                     {"triangles", {0, 2, 1, 0, 3, 2}}};
        if (coloured) mesh["colors"] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
        return json{{"name", name},
                    {"position", {x, 0, 3}},
                    {"components",
                     {{{"type", "MeshFilter"}, {"mesh", mesh}},
                      {{"type", "MeshRenderer"}, {"material", {{"kind", "unlit"}, {"cull", "off"}}}}}}};
    };
    json scene = {{"objects",
                   {{{"name", "MainCamera"},
                     {"tag", "MainCamera"},
                     {"components", {{{"type", "Camera"}, {"clear", "color"}, {"background", {0, 0, 0, 1}}}}}},
                    quad("Red", -0.6f, true),
                    quad("White", 0.6f, false)}}};
    tw.load(scene.dump());
    const Image f = frame();
    // One material, two programs (with the colours and without): both made at the load.
    EXPECT_EQ(renderer->stats().first_uses, 0);
    const auto left = f.at(kW / 2 - 12, kH / 2), right = f.at(kW / 2 + 12, kH / 2);
    EXPECT_GT(left[0], 200);
    EXPECT_LT(left[1], 30);
    EXPECT_GT(right[0], 200);
    EXPECT_GT(right[1], 200);
}

}  // namespace
}  // namespace dh::test
