// The drawn terrain: its mesh from a height map, drawing under lights and shadows, switching it
// off and on, and errors in its data.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>

#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/module.h"
#include "platform/render/renderer.h"
#include "platform/render/terrain.h"
#include "platform/render/texture.h"
#include "platform/scene/scene_file.h"
#include "tests/platform/render/draw_fixture.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

// Builds one scene object as JSON text. `fields` follows a comma after the type, so it must name
// at least one field; `extra` is put right behind the name, so it has to bring its own leading
// comma.
std::string terrain_object(const std::string& fields, const std::string& extra = "") {
    return R"({"name": "Ground")" + extra + R"(, "components": [{"type": "Terrain", )" + fields + "}]}";
}

/// The height of the mesh's surface above (x, z), from the triangle that covers it.
std::optional<float> mesh_height(const Mesh& m, float x, float z) {
    // Each three consecutive indices form one triangle. The loop tests `k + 2 < size`, not `k <
    // size - 2`, because the size is unsigned and an empty list would wrap round.
    const auto& v = m.vertices();
    const auto& t = m.triangles();
    for (std::size_t k = 0; k + 2 < t.size(); k += 3) {
        const Vec3 a = v[static_cast<std::size_t>(t[k])], b = v[static_cast<std::size_t>(t[k + 1])],
                   c = v[static_cast<std::size_t>(t[k + 2])];
        // Barycentric coordinates in the x-z plane.
        const float d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
        // The weights say how much each corner counts, and d's sign cancels, so the winding does
        // not matter. With a, b, c at (x, z) = (0, 0), (0, 2), (2, 0) and the point (0.5, 0.5), d
        // is -4 and the weights are 0.5, 0.25 and 0.25.
        const float wa = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / d;
        const float wb = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / d;
        const float wc = 1 - wa - wb;
        // The small negative margin keeps a point on an edge between two triangles from being lost
        // to rounding by both. The first match is enough, as both triangles give the same height
        // along a shared edge.
        if (wa >= -1e-5f && wb >= -1e-5f && wc >= -1e-5f) return wa * a.y + wb * b.y + wc * c.y;
    }
    // Reached when (x, z) lies outside the mesh, which callers have to tell apart from a height of
    // 0.
    return std::nullopt;
}

// Installs the render module but no drawing surface, so these tests look at the mesh data and read
// no pixels.
class TerrainMesh : public ::testing::Test {
protected:
    void SetUp() override {
        register_render_module();
        install_render_module(tw.world());
    }
    TestWorld tw;
};

TEST_F(TerrainMesh, VerticesNormalsAndTextureCoordinatesFollowTheHeightMap) {
    // 3 columns by 4 rows over 4 x 6 units: a plane rising 0.5 per unit along x and 0.25 along z.
    std::string heights;
    // Samples go row by row with x running fastest, and both spacings are 2 units: 4 / (3 - 1) and
    // 6 / (4 - 1). The last sample, i = 2 and j = 3, is 1 + 2 + 1.5 = 4.5.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 3; ++i) heights += (heights.empty() ? "" : ", ") + std::to_string(1 + 0.5f * 2 * i + 0.25f * 2 * j);
    tw.load(R"({"objects": [)" +
            terrain_object(R"("heightmap": {"columns": 3, "size": [4, 6], "heights": [)" + heights + R"(]}, "tile": 2)") + "]}");
    auto& terrain = tw.get<Terrain>("Ground");
    ASSERT_TRUE(terrain.mesh());
    const Mesh& m = *terrain.mesh();
    EXPECT_EQ(tw.object("Ground").get<MeshFilter>()->mesh, terrain.mesh());  // what the renderer draws
    ASSERT_EQ(m.vertices().size(), 12u);  // one shared vertex per sample: smooth, not faceted
    ASSERT_EQ(m.normals().size(), 12u);
    ASSERT_EQ(m.uvs().size(), 12u);
    // Two triangles of three indices for each of the 2 x 3 cells between the samples, 36 in all.
    EXPECT_EQ(m.triangles().size(), 2u * 3 * 2 * 3);
    // A surface y = f(x, z) has the normal (-df/dx, 1, -df/dz), here with the slopes 0.5 and 0.25.
    // The plane has the same normal at every vertex, so a border vertex that took its slope
    // wrongly would stand out.
    const Vec3 slope_normal = glm::normalize(Vec3(-0.5f, 1, -0.25f));
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("column " + std::to_string(i) + ", row " + std::to_string(j));
            // Vertices keep the order of the samples: column 1 of row 2 is vertex 7, expected at
            // (2, 3, 4).
            const auto k = static_cast<std::size_t>(j * 3 + i);
            const Vec3 expected(2.0f * static_cast<float>(i), 1 + 1.0f * static_cast<float>(i) + 0.5f * static_cast<float>(j),
                                2.0f * static_cast<float>(j));
            EXPECT_NEAR(glm::distance(m.vertices()[k], expected), 0, 1e-5);
            // Texture coordinates are the ground position divided by `tile`, so the texture
            // repeats every 2 units and the far corner (4, 6) gets (2, 3).
            EXPECT_NEAR(glm::distance(m.uvs()[k], Vec2(expected.x, expected.z) / 2.0f), 0, 1e-5);
            EXPECT_NEAR(glm::distance(m.normals()[k], slope_normal), 0, 1e-5);  // edges and inside alike
        }
    for (std::size_t t = 0; t + 2 < m.triangles().size(); t += 3) {
        const Vec3 a = m.vertices()[static_cast<std::size_t>(m.triangles()[t])];
        const Vec3 b = m.vertices()[static_cast<std::size_t>(m.triangles()[t + 1])];
        const Vec3 c = m.vertices()[static_cast<std::size_t>(m.triangles()[t + 2])];
        // The cross product of two edges gives the side a triangle faces. An upward y on each one
        // means that the winding is the same across the whole mesh.
        EXPECT_GT(glm::cross(b - a, c - a).y, 0) << "triangle " << t / 3 << " faces down";
    }
    EXPECT_NEAR(glm::distance(m.bounds().min, Vec3(0, 1, 0)), 0, 1e-5);
    EXPECT_NEAR(glm::distance(m.bounds().max, Vec3(4, 4.5f, 6)), 0, 1e-5);
    // No material given: a lit, textured ground.
    ASSERT_EQ(terrain.materials.size(), 1u);
    EXPECT_EQ(terrain.materials[0]->kind(), MaterialKind::Lit);
    ASSERT_TRUE(terrain.materials[0]->find_texture("_MainTex"));
    EXPECT_TRUE(terrain.materials[0]->find_texture("_MainTex")->texture);
    EXPECT_TRUE(m.tangents().empty()) << "no normal map: no tangents";
    // With a normal map: tangents up the slope along x, the bitangent along +z.
    terrain.materials[0]->set_texture("_BumpMap", Texture::solid({0.5f, 0.5f, 1, 1}));
    terrain.fields_changed();  // a material's textures changed: the mesh is built again
    // Fetched from the terrain again, because m was bound before the rebuild.
    const Mesh& bumpy = *terrain.mesh();
    ASSERT_EQ(bumpy.tangents().size(), 12u);
    for (std::size_t k = 0; k < 12; ++k) {
        const Vec4 t = bumpy.tangents()[k];
        // One unit along x climbs 0.5, so the tangent runs along (1, 0.5, 0). The dot product of
        // two unit vectors is 1 only when they point the same way.
        EXPECT_NEAR(glm::dot(Vec3(t), glm::normalize(Vec3(1, 0.5f, 0))), 1, 1e-3) << "vertex " << k;
        // The bitangent is cross(normal, tangent) times the sign in w. On this plane the bare
        // cross product points towards -z, so w has to be -1 to turn it; the result's z is then
        // about 0.98, above the 0.9 asked for.
        EXPECT_GT(glm::dot(glm::cross(bumpy.normals()[k], Vec3(t)) * t.w, Vec3(0, 0, 1)), 0.9f) << "vertex " << k;
    }
}

// Compares the drawn mesh with the height map's own height_at() at points across the whole ground,
// then checks the normals around a single peak. A cell split along the other diagonal would agree
// at the samples and differ between them, which is why comparing vertices alone would not do.
TEST_F(TerrainMesh, SurfaceIsTheHeightMapsSurfaceEverywhereAndPeaksHaveUpwardNormals) {
    // The game's grounds, the file the terrain collider reads too.
    tw.load(R"({"objects": [)" + terrain_object(R"("heightmap": "terrain/grounds.json")") + "]}");
    const auto& terrain = tw.get<Terrain>("Ground");
    ASSERT_TRUE(terrain.heightmap() && terrain.mesh());
    const HeightMap& map = *terrain.heightmap();
    ASSERT_EQ(map.problem(), "");
    // Between the samples the drawn surface follows the same triangles as the collider.
    for (float x = 0.3f; x < map.size.x; x += 1.7f)
        for (float z = 0.2f; z < map.size.y; z += 1.3f) {
            // Both loops stop short of the map's size, so a point without a triangle is a hole in
            // the mesh and ends the test before h is read.
            auto h = mesh_height(*terrain.mesh(), x, z);
            ASSERT_TRUE(h) << x << ", " << z;
            EXPECT_NEAR(*h, map.height_at(x, z), 1e-4) << x << ", " << z;
        }

    // A single raised sample: its normal points straight up, its neighbours' lean away from it.
    tw.load(R"({"objects": [)" +
            terrain_object(R"("heightmap": {"columns": 3, "size": [2, 2], "heights": [0, 0, 0, 0, 1, 0, 0, 0, 0]})") + "]}");
    // Looked up anew, since `terrain` and `map` above came from the scene loaded before.
    const Mesh& m = *tw.get<Terrain>("Ground").mesh();
    EXPECT_NEAR(glm::distance(m.normals()[4], Vec3(0, 1, 0)), 0, 1e-5);
    struct Lean {
        std::size_t vertex;
        Vec3 away;
    };
    // In the 3 x 3 grid the peak is vertex 4; 3 and 5 are its neighbours along x, 1 and 7 those
    // along z.
    for (const Lean& l : {Lean{3, {-1, 0, 0}}, Lean{5, {1, 0, 0}}, Lean{1, {0, 0, -1}}, Lean{7, {0, 0, 1}}}) {
        const Vec3 n = m.normals()[l.vertex];
        EXPECT_NEAR(glm::length(n), 1, 1e-5);
        // The two bounds leave the exact averaging open: a component above 0.3 away from the peak
        // and a y above 0.5 mean a tilt of between about 17 and 60 degrees.
        EXPECT_GT(glm::dot(n, l.away), 0.3f) << "vertex " << l.vertex;
        EXPECT_GT(n.y, 0.5f) << "vertex " << l.vertex;
    }
}

// Loads one broken terrain after another and looks for the expected text in the error. The cases
// share a single file path, so each round must first clear what the last one left on disk and in
// the asset cache.
TEST_F(TerrainMesh, BadHeightMapsAndFieldsStopTheLoadNamingFileAndProblem) {
    TempDir dir;
    // Paths such as "terrain/bad.json" are now looked up under the temporary directory's assets
    // folder.
    tw->scenes().set_data_root(dir.path());
    std::filesystem::create_directories(dir / "assets/terrain");
    // A null `file` serves two kinds of case: a path that leads nowhere, and a `heightmap` or
    // `tile` given directly in the scene. `message` need only be a part of the error.
    struct Case {
        const char* file;  // contents of assets/terrain/bad.json, or null for none
        const char* fields;
        const char* message;
    };
    const Case cases[] = {
        {nullptr, R"("heightmap": "terrain/bad.json")", "field \"heightmap\" of Terrain: terrain/bad.json: no such file"},
        {R"({"columns": 3, "size": [4, 4], "heights": [0, 0, 0, 0, 0]})", R"("heightmap": "terrain/bad.json")",
         "<test scene>: /objects/0/components/0/heightmap: field \"heightmap\" of Terrain: terrain/bad.json: 5 heights do not "
         "fill rows of 3 columns"},
        {R"({"columns": 2, "size": [4, 4], "heights": [0, 0, "x", 0]})", R"("heightmap": "terrain/bad.json")",
         "terrain/bad.json: heights[2] is not a number: \"x\""},
        {R"({"columns": 3, "size": [4, 4], "heights": [0, 0, 0]})", R"("heightmap": "terrain/bad.json")",
         "terrain/bad.json: a terrain needs at least 2 rows of 3 heights"},
        {R"({"columns": 1, "size": [4, 4], "heights": [0, 0]})", R"("heightmap": "terrain/bad.json")",
         "terrain/bad.json: \"columns\" must be at least 2, got 1"},
        {R"({"columns": 2, "size": [4, 0], "heights": [0, 0, 0, 0]})", R"("heightmap": "terrain/bad.json")",
         "terrain/bad.json: \"size\" must be above 0 on both axes"},
        {R"({"columns": 2, "size": [4, -1], "heights": [0, 0, 0, 0]})", R"("heightmap": "terrain/bad.json")",
         "terrain/bad.json: \"size\" must be above 0 on both axes"},
        {R"({"columns": 2, "heights": [0, 0, 0, 0]})", R"("heightmap": "terrain/bad.json")",
         "terrain/bad.json: a height map needs \"size\""},
        {R"({"columns": 2, "size": [4, 4], "heights": [0, 0, 0, 0], "height": 3})", R"("heightmap": "terrain/bad.json")",
         "terrain/bad.json: unknown key \"height\" (expected columns, size, heights)"},
        {R"({"columns": 2, "size": [4, 4], "heights": [0, 0, 0, 0],})", R"("heightmap": "terrain/bad.json")",
         "bad.json:1:"},  // malformed JSON, with its line and column
        {nullptr, R"("heightmap": {"columns": 2, "size": [1, 1], "heights": [0, 0, 0]})",
         "height map: 3 heights do not fill rows of 2 columns"},
        {nullptr, R"("heightmap": 7)", "a height map is a file path"},
        {nullptr, R"("heightmap": {"columns": 2, "size": [1, 1], "heights": [0, 0, 0, 0]}, "tile": 0)",
         "field \"tile\" of Terrain: expected a number above 0, got 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields + std::string(" with ") + (c.file ? c.file : "no file"));
        // Removing a file that is not there is no error for std::filesystem, so the first round
        // passes too.
        std::filesystem::remove(dir / "assets/terrain/bad.json");
        if (c.file) std::ofstream(dir / "assets/terrain/bad.json") << c.file;
        // Without this, a height map remembered under the same path could stand in for the
        // contents just written.
        tw->assets().clear_cache();
        // Stays empty if the load succeeds, and then the search below fails, so a case that
        // wrongly loads is reported too.
        std::string error;
        try {
            tw.load(R"({"objects": [)" + terrain_object(c.fields) + "]}");
        } catch (const SceneError& e) {
            error = e.what();
        }
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // A terrain that names no height map loads, says so and draws nothing.
    tw.load(R"({"objects": [)" + terrain_object(R"("cast_shadows": true)") + "]}");
    EXPECT_TRUE(tw.logged("Terrain on \"Ground\" has no \"heightmap\"; it draws nothing"));
    EXPECT_FALSE(tw.get<Terrain>("Ground").mesh());
}

constexpr int kWidth = 64;
constexpr int kHeight = 64;
// Brightness from 0 to 765; alpha is left out, as it would add to black pixels as well.
int sum(const std::array<std::uint8_t, 4>& p) { return p[0] + p[1] + p[2]; }

/// A flat 20 x 20 ground centred under a camera 8 units above it, looking down.
class TerrainDraw : public ::testing::Test {
protected:
    void SetUp() override {
        renderer = install_drawing(tw, kWidth, kHeight);
        ASSERT_TRUE(renderer && renderer->drawing());
    }
    // Replaces the scene with a camera, a black ambient and the ground. The ground's samples start
    // at its object's position, so -10 on both axes centres the 20 units on the origin. `more`
    // holds further objects without a leading comma.
    void load(const std::string& terrain_fields, const std::string& more) {
        tw.load(R"({"objects": [{"name": "MainCamera", "tag": "MainCamera", "position": [0, 8, 0], "components": [
            {"type": "Camera", "fov": 60, "clear": "color", "background": [0, 0, 0, 1]}]},
            {"name": "Env", "components": [{"type": "Environment", "ambient": [0, 0, 0, 1]}]},
            {"name": "Ground", "position": [-10, 0, -10], "components": [{"type": "Terrain", )" +
                terrain_fields + "}]}" + (more.empty() ? "" : ", " + more) + "]}");
        // The tiny z offset keeps the view from being exactly parallel to the up axis, where the
        // camera's roll would be undefined.
        tw.object("MainCamera").placement().look_at({0, 0, 0.01f});
    }
    // Steps the world before reading, so a change made by a test shows in the image returned.
    Image frame() {
        tw.step();
        return renderer->read_frame();
    }
    // Finds the pixel that shows a world point. It projects with the camera as it stands now, so
    // the image must have been taken after the camera's last move.
    std::array<std::uint8_t, 4> at_world(const Image& img, Vec3 p) {
        Vec3 v = Camera::main(tw.world())->world_to_viewport_point(p);
        // Viewport y runs up while image rows run down, hence 1 - v.y: (0.5, 0.75) becomes pixel
        // (32, 16). The clamp turns a coordinate of exactly 1 into 63, and a point out of view
        // reads a border pixel.
        return img.at(std::clamp(static_cast<int>(v.x * kWidth), 0, kWidth - 1),
                      std::clamp(static_cast<int>((1 - v.y) * kHeight), 0, kHeight - 1));
    }

    static constexpr const char* kFlat = R"("heightmap": {"columns": 2, "size": [20, 20], "heights": [0, 0, 0, 0]})";
    static constexpr const char* kSun = R"({"name": "Sun", "rotation": [90, 0, 0], "components": [
        {"type": "Light", "kind": "directional", "intensity": 1}]})";
    TestWorld tw;
    Renderer* renderer = nullptr;
};

TEST_F(TerrainDraw, DefaultGroundShowsUnderALightAndNotWithoutOne) {
    load(kFlat, kSun);
    Image img = frame();
    auto centre = at_world(img, {0, 0, 0});
    EXPECT_GT(sum(centre), 40);
    EXPECT_GE(centre[1], centre[2]);  // earth and grass, not grey or blue
    EXPECT_GE(centre[0], centre[2]);
    EXPECT_GE(renderer->stats().instances, 1);
    tw.get<Light>("Sun").set_enabled(false);
    // The helper takes a new frame, so this pixel is drawn with the sun already off.
    EXPECT_LT(sum(at_world(frame(), {0, 0, 0})), 6);  // lit only: no ambient in this scene
}

// The five columns are 5 units apart, so each slope falls 0.3 per unit from the ridge. The light
// comes down at 45 degrees, which gives a cosine of about 0.88 on the near slope and 0.47 on the
// far one.
TEST_F(TerrainDraw, SlopesAreLitByTheirNormals) {
    // A ridge along z at x = 0: one slope faces -x, the other +x; the light comes from +x.
    load(R"("heightmap": {"columns": 5, "size": [20, 20], "heights": [0, 1.5, 3, 1.5, 0, 0, 1.5, 3, 1.5, 0]},
            "material": {"kind": "lit"})",
         R"({"name": "Sun", "rotation": [45, -90, 0], "components": [{"type": "Light", "kind": "directional"}]})");
    tw.object("MainCamera").placement().set_position({0, 14, 0});
    tw.object("MainCamera").placement().look_at({0, 0, 0.01f});
    Image img = frame();
    // Both points lie on the surface: 3 units from the ridge it has dropped from 3 to 2.1.
    const int facing = sum(at_world(img, {3, 2.1f, 0})), away = sum(at_world(img, {-3, 2.1f, 0}));
    EXPECT_GT(facing, away + 60) << facing << " vs " << away;
}

TEST_F(TerrainDraw, SwitchingTheTerrainOrItsObjectOffStopsItsDrawingUntilSwitchedOn) {
    struct Way {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*set)(TestWorld&, bool on);
    };
    const Way ways[] = {
        {"component", [](TestWorld& w, bool on) { w.get<Terrain>("Ground").set_enabled(on); }},
        {"object", [](TestWorld& w, bool on) { w.object("Ground").set_active(on); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Loaded again for each way, so the second one does not start from the state the first
        // left behind.
        load(kFlat, kSun);
        const auto drawn = at_world(frame(), {2, 0, 1});
        const int instances = renderer->stats().instances;
        ASSERT_GT(sum(drawn), 40);
        way.set(tw, false);
        EXPECT_EQ(sum(at_world(frame(), {2, 0, 1})), 0);
        // Counted against the frame before, so whatever else is drawn in the scene does not
        // matter.
        EXPECT_EQ(renderer->stats().instances, instances - 1);
        way.set(tw, true);
        EXPECT_EQ(at_world(frame(), {2, 0, 1}), drawn);
        EXPECT_EQ(renderer->stats().instances, instances);
    }
}

TEST_F(TerrainDraw, CastsAndReceivesTheFlashlightsShadow) {
    // A spot light straight above a box that floats over the ground.
    const std::string more = R"({"name": "Spot", "position": [0, 7, 0], "rotation": [90, 0, 0], "components": [
        {"type": "Light", "kind": "spot", "range": 20, "spot_angle": 80, "intensity": 3, "shadows": true}]},
        {"name": "Box", "position": [0, 2, 0], "scale": [2, 0.2, 2], "components": [
        {"type": "MeshFilter", "mesh": "box"}, {"type": "MeshRenderer", "material": {"kind": "lit"}}]})";
    load(kFlat, more);
    // The position has to be set first, as look_at aims from where the camera stands. From
    // straight above, the box would hide its own shadow; from here the sight line to (0.4, 0, 0.4)
    // passes x = 1.3 at the box's height of 2.
    tw.object("MainCamera").placement().set_position({4, 8, 0});
    tw.object("MainCamera").placement().look_at({0, 0, 0});
    Image img = frame();
    // An 80-degree cone from 7 units up reaches about 5.9 units out on the ground, so x = 3.5 is
    // lit.
    const int shadowed = sum(at_world(img, {0.4f, 0, 0.4f})), lit = sum(at_world(img, {3.5f, 0, 0}));
    EXPECT_GT(lit, 40);
    EXPECT_LT(shadowed * 4, lit) << shadowed << " vs " << lit;
    EXPECT_EQ(renderer->stats().shadow_casters, 2);  // the box and the ground
    tw.get<Terrain>("Ground").cast_shadows = false;
    // The image is not needed; the frame is taken to bring the counts up to date.
    frame();
    EXPECT_EQ(renderer->stats().shadow_casters, 1);
}

}  // namespace
}  // namespace dh::test
