// glTF models: what the loader reads from a file, in the game's frame, and how bad files fail.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/model.h"
#include "platform/render/module.h"
#include "platform/render/anim/animator.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

using nlohmann::json;

/// A small .gltf with its .bin: node "Body" holding "Arm" (moved, turned 90 degrees about y)
/// with one coloured triangle, and an animation "Wave" that moves "Arm".
struct GltfFixture {
    std::vector<unsigned char> bin;
    json doc;

    template <class T>
    int view(const std::vector<T>& values) {
        int offset = static_cast<int>(bin.size());
        bin.resize(bin.size() + values.size() * sizeof(T));
        std::memcpy(bin.data() + offset, values.data(), values.size() * sizeof(T));
        while (bin.size() % 4) bin.push_back(0);
        doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", values.size() * sizeof(T)}});
        return static_cast<int>(doc["bufferViews"].size()) - 1;
    }
    int accessor(int view, int component, std::size_t count, const char* type) {
        doc["accessors"].push_back({{"bufferView", view}, {"componentType", component}, {"count", count}, {"type", type}});
        return static_cast<int>(doc["accessors"].size()) - 1;
    }

    GltfFixture() {
        doc = {{"asset", {{"version", "2.0"}}}, {"bufferViews", json::array()}, {"accessors", json::array()}};
        int pos = accessor(view(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}), 5126, 3, "VEC3");
        doc["accessors"][pos]["min"] = {0, 0, 0};
        doc["accessors"][pos]["max"] = {1, 1, 0};
        int nrm = accessor(view(std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}), 5126, 3, "VEC3");
        int col = accessor(view(std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}), 5121, 3, "VEC4");
        doc["accessors"][col]["normalized"] = true;
        int idx = accessor(view(std::vector<std::uint16_t>{0, 1, 2, 0}), 5123, 3, "SCALAR");
        int times = accessor(view(std::vector<float>{0, 1}), 5126, 2, "SCALAR");
        doc["accessors"][times]["min"] = {0};
        doc["accessors"][times]["max"] = {1};
        int moves = accessor(view(std::vector<float>{1, 2, 3, 4, 2, 3}), 5126, 2, "VEC3");
        doc["buffers"] = json::array({{{"uri", "tri.bin"}, {"byteLength", bin.size()}}});
        json pbr = {{"baseColorFactor", {0.5, 0.2, 0.1, 1}}, {"roughnessFactor", 0.7}};
        doc["materials"] = json::array({{{"name", "red"}, {"pbrMetallicRoughness", pbr}, {"doubleSided", true}}});
        json primitive = {{"attributes", {{"POSITION", pos}, {"NORMAL", nrm}, {"COLOR_0", col}}}, {"indices", idx}, {"material", 0}};
        doc["meshes"] = json::array({{{"name", "tri"}, {"primitives", json::array({primitive})}}});
        doc["nodes"] = json::array({{{"name", "Body"}, {"children", {1}}},
                                    {{"name", "Arm"}, {"mesh", 0}, {"translation", {1, 2, 3}}, {"rotation", {0, 0.7071068, 0, 0.7071068}}}});
        doc["scenes"] = json::array({{{"nodes", {0}}}});
        doc["scene"] = 0;
        json sampler = {{"input", times}, {"output", moves}};
        json channel = {{"sampler", 0}, {"target", {{"node", 1}, {"path", "translation"}}}};
        doc["animations"] = json::array({{{"name", "Wave"}, {"samplers", json::array({sampler})}, {"channels", json::array({channel})}}});
    }

    void write(const TempDir& dir, const std::string& name) const {
        std::filesystem::create_directories(dir / "assets/models");
        std::ofstream(dir / ("assets/models/" + name), std::ios::binary) << doc.dump();
        std::ofstream(dir / "assets/models/tri.bin", std::ios::binary).write(reinterpret_cast<const char*>(bin.data()),
                                                                             static_cast<std::streamsize>(bin.size()));
    }
};

class Models : public ::testing::Test {
protected:
    void SetUp() override {
        register_render_module();
        install_render_module(tw.world());
        tw->scenes().set_data_root(dir.path());
        tw->assets().set_root(dir.path());
    }
    std::string load_error(const std::string& path) {
        try {
            tw->assets().load<Model>(json(path));
        } catch (const AssetError& e) {
            return e.what();
        }
        return "loaded";
    }
    TestWorld tw;
    TempDir dir;
    GltfFixture gltf;
};

TEST_F(Models, ReadsNodesMeshesMaterialsAndAnimationsMirroredIntoTheGameFrame) {
    gltf.write(dir, "tri.gltf");
    auto m = tw->assets().load<Model>(json("models/tri.gltf"));
    EXPECT_EQ(m, tw->assets().load<Model>(json("models/tri.gltf")));  // loaded once, shared

    ASSERT_EQ(m->nodes.size(), 2u);
    EXPECT_EQ(m->roots, std::vector<int>{0});
    const Model::Node& arm = m->nodes[1];
    EXPECT_EQ(m->node_path(1), "Body/Arm");
    EXPECT_EQ(arm.position, Vec3(-1, 2, 3));  // x mirrored
    // A quarter turn about y turns +x to -z in glTF; mirrored, -x goes to -z here.
    Vec3 turned = arm.rotation * Vec3(-1, 0, 0);
    EXPECT_NEAR(turned.z, -1, 1e-5);

    const Mesh& mesh = *m->meshes[0];
    ASSERT_EQ(mesh.vertices().size(), 3u);
    EXPECT_EQ(mesh.vertices()[1], Vec3(-1, 0, 0));
    EXPECT_EQ(mesh.normals()[0], Vec3(0, 0, 1));
    ASSERT_EQ(mesh.colors().size(), 3u);
    EXPECT_EQ(mesh.colors()[1], Vec4(0, 1, 0, 1));
    EXPECT_EQ(mesh.triangles(0), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_FLOAT_EQ(mesh.bounds().min.x, -1);

    // Material colours are stored as written (sRGB); glTF factors are linear.
    ASSERT_EQ(m->materials.size(), 2u);  // the file's, then the plain one
    EXPECT_EQ(m->materials[0]->kind(), MaterialKind::Lit);
    EXPECT_NEAR(m->materials[0]->get_color("_Color").r, 0.7354, 1e-3);
    EXPECT_NEAR(m->materials[0]->get_color("_MetallicRoughness").g, 0.7, 1e-6);
    EXPECT_EQ(m->materials[0]->cull, CullMode::Off);

    ASSERT_EQ(m->animations.size(), 1u);
    const AnimationClip& wave = *m->animations[0];
    EXPECT_EQ(wave.name, "Wave");
    EXPECT_FLOAT_EQ(wave.length, 1);
    ASSERT_EQ(wave.tracks.size(), 1u);
    EXPECT_EQ(wave.tracks[0].target, "Body/Arm");
    EXPECT_EQ(AnimationClip::sample_vector(wave.tracks[0], 0.5f), Vec3(-2.5f, 2, 3));
}

TEST_F(Models, AnInstanceIsItsNodeTreeWithAnAnimatorThatPlaysTheNodeAnimation) {
    gltf.write(dir, "tri.gltf");
    tw.load(R"({"objects": [{"name": "Thing", "model": "models/tri.gltf", "position": [0, 0, 5]},
                            {"name": "Merged", "model": {"path": "models/tri.gltf", "merge": true}}]})");
    SceneObject& arm = tw.object("Thing/Body/Arm");
    EXPECT_EQ(arm.get<MeshFilter>()->mesh, tw->assets().load<Model>(json("models/tri.gltf"))->meshes[0]);
    EXPECT_EQ(arm.get<MeshRenderer>()->materials.size(), 1u);
    Animator& animator = tw.get<Animator>("Thing");
    ASSERT_TRUE(animator.current());
    EXPECT_EQ(animator.current()->name, "Wave");
    tw.run_for(0.5);
    EXPECT_NEAR(arm.placement().local_position().x, -2.5, 0.05);

    // Merged: one mesh in model space on the instance itself, no children.
    SceneObject& merged = tw.object("Merged");
    EXPECT_TRUE(merged.children().empty());
    const Mesh& mesh = *merged.get<MeshFilter>()->mesh;
    EXPECT_NEAR(mesh.vertices()[0].x, -1, 1e-5);  // the arm's offset is baked in
    EXPECT_NEAR(mesh.vertices()[0].z, 3, 1e-5);
}

TEST_F(Models, BadInstanceOptionsNameTheSceneTheInstanceAndTheProblem) {
    gltf.write(dir, "tri.gltf");
    struct Case {
        const char* model;
        const char* message;
    };
    for (const Case& c : {
             Case{R"({"path": "models/tri.gltf", "merge": "yes"})",
                  "<test scene>: /objects/0/model: models/tri.gltf: \"merge\" must be true or false, got \"yes\""},
             Case{R"({"path": "models/tri.gltf", "collider": "sphere"})",
                  "<test scene>: /objects/0/model: model collider must be \"mesh\" or \"none\", got \"sphere\""},
             Case{R"({"path": "models/tri.gltf", "scale": 2})",
                  "<test scene>: /objects/0/model: unknown key \"scale\" in a model instance (expected one of: path, merge, "
                  "collider)"},
             Case{R"("models/none.glb")", "<test scene>: /objects/0/model: models/none.glb: no such file"}}) {
        std::string e = tw.load_error(std::string(R"({"objects": [{"name": "M", "model": )") + c.model + "}]}");
        EXPECT_EQ(e.substr(0, std::string(c.message).size()), c.message);
    }
}

TEST_F(Models, ExternalFilesStayInsideTheDataFolder) {
    gltf.doc["buffers"][0]["uri"] = "../../secret.bin";
    gltf.write(dir, "escape.gltf");
    std::filesystem::copy_file(dir / "assets/models/tri.bin", dir / "secret.bin");  // there, but out of reach
    EXPECT_EQ(load_error("models/escape.gltf"), "models/escape.gltf: not a glTF 2.0 file: File not found : ../../secret.bin");
}

struct BadModel {
    const char* name;
    std::function<void(GltfFixture&)> spoil;
    const char* message;
};

class ModelErrors : public Models, public ::testing::WithParamInterface<BadModel> {};

TEST_P(ModelErrors, NameTheFileAndTheProblem) {
    GetParam().spoil(gltf);
    gltf.write(dir, "bad.gltf");
    EXPECT_EQ(load_error("models/bad.gltf"), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModelErrors,
    ::testing::Values(
        BadModel{"IndexPastTheVertices",
                 [](GltfFixture& g) {
                     g.doc["accessors"][0]["count"] = 2;
                     g.doc["meshes"][0]["primitives"][0]["attributes"] = {{"POSITION", 0}};
                 },
                 "models/bad.gltf: mesh \"tri\" primitive 0: index 2 is out of range (2 vertices)"},
        BadModel{"AccessorPastItsBuffer", [](GltfFixture& g) { g.doc["accessors"][0]["byteOffset"] = 8; },
                 "models/bad.gltf: mesh \"tri\" primitive 0 POSITION: accessor reads past the end of its buffer"},
        BadModel{"MissingPositions", [](GltfFixture& g) { g.doc["meshes"][0]["primitives"][0]["attributes"].erase("POSITION"); },
                 "models/bad.gltf: mesh \"tri\" primitive 0: no POSITION attribute"},
        BadModel{"NodeTwice", [](GltfFixture& g) { g.doc["nodes"][0]["children"] = {1, 1}; },
                 "models/bad.gltf: node 1 has more than one parent"},
        BadModel{"KeysAndValuesDisagree", [](GltfFixture& g) { g.doc["accessors"][5]["count"] = 1; },
                 "models/bad.gltf: animation \"Wave\" channel 0: 2 key times for 1 values"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Models, FilesThatAreNotGltfFailNamingTheFile) {
    std::filesystem::create_directories(dir / "assets/models");
    std::ofstream(dir / "assets/models/junk.glb", std::ios::binary) << "glTF\x02\0\0\0garbage";
    std::ofstream(dir / "assets/models/text.gltf") << "{\"asset\": ";
    for (const char* f : {"models/junk.glb", "models/text.gltf"}) {
        std::string e = load_error(f);
        EXPECT_EQ(e.rfind(std::string(f) + ": not a glTF 2.0 file: ", 0), 0u) << e;
    }
    EXPECT_EQ(load_error("models/none.glb").rfind("models/none.glb: no such file", 0), 0u);
}

}  // namespace
}  // namespace dh::test
