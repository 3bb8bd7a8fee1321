/*
 * Builds the shipped scenes, prefabs and models from the source tree, one test case per file, so
 * that a broken reference fails under the name of its file. The file lists are gathered while the
 * suites are instantiated, before a test body runs. Each world needs the game kinds registered,
 * the project loaded and the modules installed before build_scene is called. Scene and prefab
 * cases only check that building does not throw, while the model and plan tests make the result
 * the current scene and look into it. The remaining tests cover colliders made from model nodes,
 * the spider's walk, the plan image and the scene list.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/app/plan.h"
#include "platform/app/register_all.h"
#include "platform/app/runner.h"
#include "platform/physics/box_collider.h"
#include "platform/render/anim/animator.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

namespace fs = std::filesystem;

/// The files under `dir` (and its folders) ending in `ext`, sorted.
std::vector<fs::path> files_in(const fs::path& dir, const std::string& ext) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().extension() == ext) out.push_back(e.path());
    // Directory iteration has no specified order, so sorting keeps the order of the test cases the
    // same on every machine.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<fs::path> scene_files() {
    std::vector<fs::path> out = files_in(source_dir() / "scenes", ".json");
    const fs::path routes = source_dir() / "scenes" / "routes";  // bot routes, not scenes
    // project.json is dropped by file name in whatever folder it lies, and routes by their direct
    // parent folder.
    std::erase_if(out, [&](const fs::path& p) { return p.filename() == "project.json" || p.parent_path() == routes; });
    return out;
}

/// A test world with every game kind and engine module and the shipped scene list.
class GameData : public ::testing::Test {
protected:
    void SetUp() override {
        register_all();
        tw->scenes().load_project();
        install_modules(tw.world(), RunOptions{});
    }
    TestWorld tw;
};

// Does not share GameData, because TestWithParam already brings its own Test base. The test body
// therefore repeats the same setup.
class ShippedScenes : public ::testing::TestWithParam<fs::path> {};

TEST_P(ShippedScenes, EveryKindFieldReferenceAndAssetResolves) {
    register_all();
    TestWorld tw;
    tw->scenes().load_project();
    install_modules(tw.world(), RunOptions{});
    // The built scene is thrown away without becoming current; an unresolved name shows as an
    // exception.
    EXPECT_NO_THROW(build_scene(tw.world(), GetParam(), GetParam().stem().string(), -1));
}

INSTANTIATE_TEST_SUITE_P(All, ShippedScenes, ::testing::ValuesIn(scene_files()),
                         [](const auto& info) {
                             // Case names must be unique, so the folder stays in them:
                             // bench/house.json becomes bench_house and cannot clash with
                             // house.json, which becomes house.
                             std::string n = fs::relative(info.param, source_dir() / "scenes").replace_extension().string();
                             // GoogleTest accepts only letters, digits and underscores here. The
                             // cast matters because isalnum is undefined for negative char values.
                             for (auto& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

// WithParamInterface adds the parameter without a second Test base, so the GameData setup can be
// reused.
class ShippedPrefabs : public GameData, public ::testing::WithParamInterface<fs::path> {};

TEST_P(ShippedPrefabs, EveryInstanceResolves) {
    std::string path = fs::relative(GetParam(), source_dir()).string();
    // A prefab is not a scene, so a scene of one object that instantiates it is built in memory.
    nlohmann::json scene = {{"objects", {{{"name", "Instance"}, {"prefab", path}}}}};
    EXPECT_NO_THROW(build_scene(tw.world(), scene, path, "prefab"));
}

// Names come from the stem alone, so two prefabs in different folders may not share a file name,
// and stems must be valid test names.
INSTANTIATE_TEST_SUITE_P(All, ShippedPrefabs, ::testing::ValuesIn(files_in(source_dir() / "assets/prefabs", ".json")),
                         [](const auto& info) { return info.param.stem().string(); });

class ShippedModels : public GameData, public ::testing::WithParamInterface<fs::path> {};

TEST_P(ShippedModels, LoadAsNodeTreesAndMergedMeshesThatDrawSomething) {
    std::string path = "models/" + GetParam().filename().string();
    nlohmann::json merged = {{"path", path}, {"merge", true}, {"collider", "mesh"}};
    nlohmann::json scene = {{"objects", {{{"name", "Tree"}, {"model", path}}, {{"name", "Merged"}, {"model", merged}}}}};
    // Fatal on failure, because the lookups below need both objects in the current scene.
    ASSERT_NO_THROW(tw->scenes().replace(build_scene(tw.world(), scene, path, "models")));
    std::size_t drawn = 0;
    // A std::function rather than auto, since the lambda calls itself through the captured name to
    // walk down the children.
    std::function<void(const SceneObject&)> count = [&](const SceneObject& o) {
        drawn += o.get_all<MeshRenderer>().size();
        for (const auto& c : o.children()) count(*c);
    };
    count(tw.object("Tree"));
    EXPECT_GT(drawn, 0u);
    // The merged model holds its mesh on the object itself, while the tree's renderers are spread
    // over its nodes and have to be counted.
    const Mesh& mesh = *tw.object("Merged").get<MeshFilter>()->mesh;
    EXPECT_GT(mesh.vertices().size(), 0u);
    // Models stand at their origin (ceilings hang a beam below it), at a plausible size.
    EXPECT_GT(mesh.bounds().min.y, -0.3) << path;
    EXPECT_LT(mesh.bounds().min.y, 0.05) << path;
    EXPECT_LT(mesh.bounds().max.y, 8) << path;
}

INSTANTIATE_TEST_SUITE_P(All, ShippedModels, ::testing::ValuesIn(files_in(source_dir() / "assets/models", ".glb")),
                         [](const auto& info) { return info.param.stem().string(); });

using GameModels = GameData;

TEST_F(GameModels, NamedBoxesBecomeBoxCollidersThatAreNotDrawn) {
    tw.load(R"({"objects": [{"name": "Enemy", "model": "models/stalker.glb"},
        {"name": "Prop", "model": {"path": "models/stalker.glb", "merge": true}}]})");
    SceneObject& box = tw.object("Enemy/Stalker/collider_body");
    ASSERT_TRUE(box.get<BoxCollider>());
    EXPECT_FALSE(box.get<MeshRenderer>());
    EXPECT_NEAR(box.get<BoxCollider>()->size().y, 2.4, 0.01);  // Blender's z is the game's y
    // Half of the height 2.4, so the box stands on the ground from y 0 to 2.4. In the tree the
    // node's placement carries this offset; merged, the collider's center does.
    EXPECT_NEAR(box.placement().position().y, 1.2, 0.01);
    // Merged, the box is a child holding the box in model space.
    const BoxCollider& merged = *tw.object("Prop/collider_body").get<BoxCollider>();
    EXPECT_NEAR(merged.center().y, 1.2, 0.01);
    EXPECT_NEAR(merged.size().x, 0.55, 0.01);
}

// A floor plane modelled as a collider node has no thickness to fit a box to: it gets a thin one
// under its face, and a ball dropped on it comes to rest on the face, as tree and merged.
TEST_F(GameModels, AFlatColliderNodeIsAThinBoxUnderItsFaceThatHoldsWhatFallsOnIt) {
    TempDir dir;
    // A square of 4 by 4 in the plane y 0, four corners of three floats each, with the normals
    // pointing up.
    std::vector<float> floats = {-2, 0, -2, 2, 0, -2, 2, 0, 2, -2, 0, 2,  // positions
                                 0,  1, 0,  0, 1, 0,  0, 1, 0, 0,  1, 0};  // normals
    // Both triangles are wound so that their front faces up, in agreement with the normals.
    const std::vector<std::uint16_t> indices = {0, 2, 1, 0, 3, 2};
    std::string bin(reinterpret_cast<const char*>(floats.data()), floats.size() * sizeof(float));
    // Positions, normals and indices share one buffer: 48 + 48 + 12 = 108 bytes. The byteOffset
    // values 0, 48 and 96 below depend on this order.
    bin.append(reinterpret_cast<const char*>(indices.data()), indices.size() * sizeof(std::uint16_t));
    // In glTF, component type 5126 is a float and 5123 an unsigned short. The node is raised by 1,
    // so the floor's face lies at y 1 in the model.
    nlohmann::json gltf = {
        {"asset", {{"version", "2.0"}}},
        {"buffers", {{{"uri", "floor.bin"}, {"byteLength", bin.size()}}}},
        {"bufferViews", {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 48}},
                         {{"buffer", 0}, {"byteOffset", 48}, {"byteLength", 48}},
                         {{"buffer", 0}, {"byteOffset", 96}, {"byteLength", 12}}}},
        {"accessors", {{{"bufferView", 0}, {"componentType", 5126}, {"count", 4}, {"type", "VEC3"},
                        {"min", {-2, 0, -2}}, {"max", {2, 0, 2}}},
                       {{"bufferView", 1}, {"componentType", 5126}, {"count", 4}, {"type", "VEC3"}},
                       {{"bufferView", 2}, {"componentType", 5123}, {"count", 6}, {"type", "SCALAR"}}}},
        {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}, {"NORMAL", 1}}}, {"indices", 2}}}}}}},
        {"nodes", {{{"name", "collider_floor"}, {"mesh", 0}, {"translation", {0, 1, 0}}}}},
        {"scenes", {{{"nodes", {0}}}}},
        {"scene", 0}};
    fs::create_directories(dir / "assets/models");
    std::ofstream(dir / "assets/models/floor.gltf") << gltf.dump();
    std::ofstream(dir / "assets/models/floor.bin", std::ios::binary) << bin;
    // Both roots must point at the temporary folder before the load, or the model path would be
    // looked up among the shipped assets.
    tw->scenes().set_data_root(dir.path());
    tw->assets().set_root(dir.path());
    tw.load(R"({"objects": [
        {"name": "Tree", "model": "models/floor.gltf"},
        {"name": "Merged", "model": {"path": "models/floor.gltf", "merge": true}, "position": [10, 0, 0]},
        {"name": "Ball", "position": [0, 3, 0], "components": [{"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0.25}]},
        {"name": "Ball 2", "position": [10, 3, 0], "components": [{"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0.25}]}]})");
    const BoxCollider& tree = *tw.object("Tree/collider_floor").get<BoxCollider>();
    EXPECT_NEAR(tree.size().y, 0.1, 1e-5);
    // The box reaches from -0.1 to 0 in the node's space, so its top is level with the face and
    // nothing rests above the visible floor.
    EXPECT_NEAR(tree.center().y, -0.05, 1e-5);
    EXPECT_NEAR(tree.size().x, 4, 1e-5);
    const BoxCollider& merged = *tw.object("Merged/collider_floor").get<BoxCollider>();
    EXPECT_NEAR(merged.size().y, 0.1, 1e-5);
    EXPECT_NEAR(merged.center().y, 0.95, 1e-5);  // in model space, under the face at y 1
    tw.run_for(3);
    // The face at y 1 plus the ball's radius 0.25. A ball that fell through would be far below
    // after three seconds.
    EXPECT_NEAR(tw.object("Ball").placement().position().y, 1.25, 0.06);
    EXPECT_NEAR(tw.object("Ball 2").placement().position().y, 1.25, 0.06);
}

TEST_F(GameModels, TheSpiderWalksOnItsTrigger) {
    tw.load(R"({"objects": [{"name": "Spider", "model": "models/spider.glb"}]})");
    Animator& animator = tw.get<Animator>("Spider");
    ASSERT_TRUE(animator.state("Walk"));
    animator.set_trigger("Walk");
    SceneObject& hip = tw.object("Spider/Spider/Body/Hip0");
    std::vector<Quat> poses;
    for (int i = 0; i < 8; ++i) {
        tw.run_for(0.1);
        poses.push_back(hip.placement().local_rotation());
    }
    int moved = 0;
    // The absolute value is needed because q and -q are the same rotation. A dot product below
    // 0.9999 means a turn of more than about 1.6 degrees between samples.
    for (std::size_t i = 1; i < poses.size(); ++i) moved += std::abs(glm::dot(poses[i], poses[i - 1])) < 0.9999f;
    // Eight poses give seven pairs, so two may show hardly any turn, as where the leg changes
    // direction.
    EXPECT_GE(moved, 5);
    // The cycle loops: a whole period later the leg is back where it was.
    tw.run_for(0.8);
    // Looser than the limit above: the leg may be about 5 degrees off after the period.
    EXPECT_GT(std::abs(glm::dot(hip.placement().local_rotation(), poses.back())), 0.999f);
}

TEST_F(GameData, ThePlanOfTheSandboxShowsItsWallsLightsAndPlayer) {
    tw->scenes().replace(build_scene(tw.world(), source_dir() / "scenes/sandbox.json", "sandbox", -1));
    Image img = draw_plan(tw->scene(), 300, 400);
    int grey = 0, green = 0, yellow = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            auto p = img.at(x, y);
            // The three colour tests exclude each other, so a pixel counts once at most: (180,
            // 180, 176) is grey, while (220, 210, 90) is yellow, its red and blue being 130 apart.
            grey += p[0] > 150 && std::abs(p[0] - p[2]) < 8;
            green += p[1] > 180 && p[0] < 100;
            yellow += p[0] > 200 && p[1] > 205 && p[2] < 120;
        }
    EXPECT_GT(grey, 2000);   // walls and crates
    EXPECT_GT(green, 30);    // the player's start
    EXPECT_GT(yellow, 10);   // the lamps
}

TEST(SceneList, EveryListedSceneExists) {
    TestWorld tw;
    tw->scenes().load_project();
    // Without a first entry the loop below could run over an empty list and pass without checking
    // a file.
    ASSERT_TRUE(tw->scenes().entry(0));
    for (const auto& e : tw->scenes().list()) EXPECT_TRUE(fs::exists(e.file)) << e.name << ": " << e.file;
}

}  // namespace
}  // namespace dh::test
