// glTF models: what the loader reads from a file, in the game's frame, and how bad files fail.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <fstream>

#include <stb_image_write.h>

#include "platform/app/runner.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/model.h"
#include "platform/render/module.h"
#include "platform/render/anim/animator.h"
#include "tests/platform/render/draw_fixture.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

using nlohmann::json;

/// A small .gltf with its .bin: node "Body" holding "Arm" (moved, turned 90 degrees about y)
/// with one coloured triangle, and an animation "Wave" that moves "Arm".
struct GltfFixture {
    // Bytes of the one buffer that the views index into. They only grow while the document is
    // built, so an offset handed out earlier stays right.
    std::vector<unsigned char> bin;
    json doc;

    // Appends the values to the buffer and records a buffer view over them, returning the view's
    // index for accessor(). The padding keeps the next view on a 4 byte boundary, as floats need.
    // The recorded length leaves the padding out, so three vertices give 36 bytes and a reader can
    // tell where the real data ends.
    template <class T>
    int view(const std::vector<T>& values) {
        // Taken before the buffer grows, so it is where these values start.
        int offset = static_cast<int>(bin.size());
        bin.resize(bin.size() + values.size() * sizeof(T));
        std::memcpy(bin.data() + offset, values.data(), values.size() * sizeof(T));
        while (bin.size() % 4) bin.push_back(0);
        doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", values.size() * sizeof(T)}});
        return static_cast<int>(doc["bufferViews"].size()) - 1;
    }
    // Describes how to read a view and returns the accessor's index. The component codes are
    // glTF's: 5126 for floats, 5123 for 16 bit and 5121 for 8 bit unsigned integers. Nothing
    // compares the count with the view here, which lets the bad-file cases set a count that does
    // not fit.
    int accessor(int view, int component, std::size_t count, const char* type) {
        doc["accessors"].push_back({{"bufferView", view}, {"componentType", component}, {"count", count}, {"type", type}});
        return static_cast<int>(doc["accessors"].size()) - 1;
    }

    // Builds the good file that the tests then use or spoil. Each view() call feeds one accessor()
    // call, so accessor numbers follow the order here: positions 0, normals 1, colours 2, indices
    // 3, key times 4, key values 5. The spoilers pick accessors 0 and 5 by number, so a new
    // accessor belongs after these.
    GltfFixture() {
        doc = {{"asset", {{"version", "2.0"}}}, {"bufferViews", json::array()}, {"accessors", json::array()}};
        int pos = accessor(view(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}), 5126, 3, "VEC3");
        // glTF requires min and max on position accessors, and on key times further down.
        doc["accessors"][pos]["min"] = {0, 0, 0};
        doc["accessors"][pos]["max"] = {1, 1, 0};
        int nrm = accessor(view(std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}), 5126, 3, "VEC3");
        int col = accessor(view(std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}), 5121, 3, "VEC4");
        doc["accessors"][col]["normalized"] = true;
        // Four values but a count of 3: the last 0 is filler and is not an index of the triangle.
        int idx = accessor(view(std::vector<std::uint16_t>{0, 1, 2, 0}), 5123, 3, "SCALAR");
        int times = accessor(view(std::vector<float>{0, 1}), 5126, 2, "SCALAR");
        doc["accessors"][times]["min"] = {0};
        doc["accessors"][times]["max"] = {1};
        // Two keys, (1, 2, 3) at 0 s and (4, 2, 3) at 1 s. The first equals the node's own
        // translation, so the animation starts from the resting pose.
        int moves = accessor(view(std::vector<float>{1, 2, 3, 4, 2, 3}), 5126, 2, "VEC3");
        // Comes after the last view() call, when the buffer has its final size of 124 bytes.
        doc["buffers"] = json::array({{{"uri", "tri.bin"}, {"byteLength", bin.size()}}});
        json pbr = {{"baseColorFactor", {0.5, 0.2, 0.1, 1}}, {"roughnessFactor", 0.7}};
        doc["materials"] = json::array({{{"name", "red"}, {"pbrMetallicRoughness", pbr}, {"doubleSided", true}}});
        json primitive = {{"attributes", {{"POSITION", pos}, {"NORMAL", nrm}, {"COLOR_0", col}}}, {"indices", idx}, {"material", 0}};
        doc["meshes"] = json::array({{{"name", "tri"}, {"primitives", json::array({primitive})}}});
        // Body is node 0 and Arm is node 1; the scene's root list, the child list and the
        // animation target refer to them by these numbers. The rotation is a quaternion in x, y,
        // z, w order, with 0.7071068 being both the sine and the cosine of 45 degrees, half of the
        // turn.
        doc["nodes"] = json::array({{{"name", "Body"}, {"children", {1}}},
                                    {{"name", "Arm"}, {"mesh", 0}, {"translation", {1, 2, 3}}, {"rotation", {0, 0.7071068, 0, 0.7071068}}}});
        doc["scenes"] = json::array({{{"nodes", {0}}}});
        doc["scene"] = 0;
        json sampler = {{"input", times}, {"output", moves}};
        json channel = {{"sampler", 0}, {"target", {{"node", 1}, {"path", "translation"}}}};
        doc["animations"] = json::array({{{"name", "Wave"}, {"samplers", json::array({sampler})}, {"channels", json::array({channel})}}});
    }

    // Saves the document as it is now, so changes to doc have to come before this call. The buffer
    // goes to tri.bin whatever the name, which is the uri the document gives. Both streams are
    // temporaries that close at the end of their statement, so the files are complete when a
    // loader opens them.
    void write(const TempDir& dir, const std::string& name) const {
        std::filesystem::create_directories(dir / "assets/models");
        std::ofstream(dir / ("assets/models/" + name), std::ios::binary) << doc.dump();
        std::ofstream(dir / "assets/models/tri.bin", std::ios::binary).write(reinterpret_cast<const char*>(bin.data()),
                                                                             static_cast<std::streamsize>(bin.size()));
    }
};

// Gives each test its own world, folder and glTF document. GoogleTest makes a new fixture object
// per test, so a document spoiled in one does not reach the next.
class Models : public ::testing::Test {
protected:
    void SetUp() override {
        register_render_module();
        install_render_module(tw.world());
        tw->scenes().set_data_root(dir.path());
        // Asset paths are looked up under the assets folder of this root: "models/tri.gltf" is the
        // file written to assets/models/tri.gltf.
        tw->assets().set_root(dir.path());
    }
    // Returns the message of a failed load, or "loaded" when nothing was thrown, so a file
    // accepted by mistake shows up as a plain text mismatch. An exception of another type is not
    // caught and fails the test.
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

// The game's frame is glTF's with x negated. That one change shows in positions, rotations,
// animation keys and the order of triangle corners, and the checks below take them in turn.
TEST_F(Models, ReadsNodesMeshesMaterialsAndAnimationsMirroredIntoTheGameFrame) {
    gltf.write(dir, "tri.gltf");
    auto m = tw->assets().load<Model>(json("models/tri.gltf"));
    EXPECT_EQ(m, tw->assets().load<Model>(json("models/tri.gltf")));  // loaded once, shared

    ASSERT_EQ(m->nodes.size(), 2u);
    EXPECT_EQ(m->roots, std::vector<int>{0});
    const Model::Node& arm = m->nodes[1];
    // Node names joined from the root down with slashes. The animation track further down names
    // its target in the same form, which ties the two together.
    EXPECT_EQ(m->node_path(1), "Body/Arm");
    EXPECT_EQ(arm.position, Vec3(-1, 2, 3));  // x mirrored
    // A quarter turn about y turns +x to -z in glTF; mirrored, -x goes to -z here.
    Vec3 turned = arm.rotation * Vec3(-1, 0, 0);
    EXPECT_NEAR(turned.z, -1, 1e-5);

    const Mesh& mesh = *m->meshes[0];
    ASSERT_EQ(mesh.vertices().size(), 3u);
    EXPECT_EQ(mesh.vertices()[1], Vec3(-1, 0, 0));
    // A normal along z has no x part, so the mirroring leaves it as it was.
    EXPECT_EQ(mesh.normals()[0], Vec3(0, 0, 1));
    ASSERT_EQ(mesh.colors().size(), 3u);
    // The bytes 0, 255, 0, 255 are marked normalized, so they are read as fractions of 255.
    EXPECT_EQ(mesh.colors()[1], Vec4(0, 1, 0, 1));
    EXPECT_EQ(mesh.triangles(0), (std::vector<std::int32_t>{0, 2, 1}));  // clockwise once mirrored
    // Negating x also swaps the ends of the range: 0 to 1 in the file becomes -1 to 0.
    EXPECT_FLOAT_EQ(mesh.bounds().min.x, -1);

    // Material colours are stored as written (sRGB); glTF factors are linear.
    ASSERT_EQ(m->materials.size(), 2u);  // the file's, then the plain one
    EXPECT_EQ(m->materials[0]->kind(), MaterialKind::Lit);
    // The factor 0.5 is linear; encoded as sRGB it is 1.055 * 0.5^(1/2.4) - 0.055 = 0.7354.
    EXPECT_NEAR(m->materials[0]->get_color("_Color").r, 0.7354, 1e-3);
    // Roughness sits in g. It is a quantity and not a colour, so 0.7 comes through without sRGB
    // encoding.
    EXPECT_NEAR(m->materials[0]->get_color("_MetallicRoughness").g, 0.7, 1e-6);
    // Follows from doubleSided in the file: neither side may be culled.
    EXPECT_EQ(m->materials[0]->cull, CullMode::Off);

    ASSERT_EQ(m->animations.size(), 1u);
    const AnimationClip& wave = *m->animations[0];
    EXPECT_EQ(wave.name, "Wave");
    EXPECT_FLOAT_EQ(wave.length, 1);
    ASSERT_EQ(wave.tracks.size(), 1u);
    EXPECT_EQ(wave.tracks[0].target, "Body/Arm");
    // Halfway between the mirrored keys, x -1 and x -4, is -2.5; y and z do not change.
    EXPECT_EQ(AnimationClip::sample_vector(wave.tracks[0], 0.5f), Vec3(-2.5f, 2, 3));
}

TEST_F(Models, AnInstanceIsItsNodeTreeWithAnAnimatorThatPlaysTheNodeAnimation) {
    gltf.write(dir, "tri.gltf");
    tw.load(R"({"objects": [{"name": "Thing", "model": "models/tri.gltf", "position": [0, 0, 5]},
                            {"name": "Merged", "model": {"path": "models/tri.gltf", "merge": true}}]})");
    SceneObject& arm = tw.object("Thing/Body/Arm");
    // Compares pointers: the instance uses the mesh of the shared model and not a copy of it.
    EXPECT_EQ(arm.get<MeshFilter>()->mesh, tw->assets().load<Model>(json("models/tri.gltf"))->meshes[0]);
    EXPECT_EQ(arm.get<MeshRenderer>()->materials.size(), 1u);
    Animator& animator = tw.get<Animator>("Thing");
    // No play call comes before this, so the clip must have been started by loading the instance.
    ASSERT_TRUE(animator.current());
    EXPECT_EQ(animator.current()->name, "Wave");
    tw.run_for(0.5);
    // Arm moves 3 units a second, from -1 towards -4, so half a second brings it to -2.5. The
    // tolerance of 0.05 is the distance covered in a sixtieth of a second. The position is local,
    // so Thing's own z of 5 does not enter.
    EXPECT_NEAR(arm.placement().local_position().x, -2.5, 0.05);

    // Merged: one mesh in model space on the instance itself, no children.
    SceneObject& merged = tw.object("Merged");
    EXPECT_TRUE(merged.children().empty());
    const Mesh& mesh = *merged.get<MeshFilter>()->mesh;
    // Vertex 0 is the origin of Arm's space, so the rotation cannot move it and what is left is
    // Arm's mirrored translation, (-1, 2, 3).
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
        // The model text is pasted in as raw JSON, so a case can be an object or a quoted path.
        // The tail closes the object, the list and the scene.
        std::string e = tw.load_error(std::string(R"({"objects": [{"name": "M", "model": )") + c.model + "}]}");
        // Compares as many characters as the expected message has, so more text may follow it. A
        // shorter error is compared whole and fails.
        EXPECT_EQ(e.substr(0, std::string(c.message).size()), c.message);
    }
}

TEST_F(Models, ExternalFilesStayInsideTheDataFolder) {
    // From assets/models, two steps up lead to the folder that holds assets, where the copy below
    // is put.
    gltf.doc["buffers"][0]["uri"] = "../../secret.bin";
    gltf.write(dir, "escape.gltf");
    std::filesystem::copy_file(dir / "assets/models/tri.bin", dir / "secret.bin");  // there, but out of reach
    // The file exists and holds valid bytes, so this error can only come from where it lies. The
    // loader words it as a file that was not found.
    EXPECT_EQ(load_error("models/escape.gltf"), "models/escape.gltf: not a glTF 2.0 file: File not found : ../../secret.bin");
}

// One way to break the good document: spoil edits it before it is written, and message is the
// whole error expected. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct BadModel {
    const char* name;
    std::function<void(GltfFixture&)> spoil;
    const char* message;
};

// Models already derives from the GoogleTest base class, so the parameter comes in through the
// interface class alone.
class ModelErrors : public Models, public ::testing::WithParamInterface<BadModel> {};

TEST_P(ModelErrors, NameTheFileAndTheProblem) {
    // Has to run before write(), which saves the document as it stands.
    GetParam().spoil(gltf);
    gltf.write(dir, "bad.gltf");
    EXPECT_EQ(load_error("models/bad.gltf"), GetParam().message);
}

// Each case starts from the good document and leaves the 124 bytes of tri.bin as they are, so the
// faults lie in the JSON alone.
INSTANTIATE_TEST_SUITE_P(
    Table, ModelErrors,
    ::testing::Values(
        BadModel{"IndexPastTheVertices",
                 [](GltfFixture& g) {
                     // With two positions, index 2 of the triangle points past the end.
                     g.doc["accessors"][0]["count"] = 2;
                     // Drops normals and colours, which still have three entries, so that their
                     // count cannot be what the loader complains about.
                     g.doc["meshes"][0]["primitives"][0]["attributes"] = {{"POSITION", 0}};
                 },
                 "models/bad.gltf: mesh \"tri\" primitive 0: index 2 is out of range (2 vertices)"},
        BadModel{"AccessorPastItsBuffer", [](GltfFixture& g) { g.doc["accessors"][0]["byteOffset"] = 8; },
                 "models/bad.gltf: mesh \"tri\" primitive 0 POSITION: accessor reads past the end of its buffer"},
        BadModel{"MissingPositions", [](GltfFixture& g) { g.doc["meshes"][0]["primitives"][0]["attributes"].erase("POSITION"); },
                 "models/bad.gltf: mesh \"tri\" primitive 0: no POSITION attribute"},
        BadModel{"NodeTwice", [](GltfFixture& g) { g.doc["nodes"][0]["children"] = {1, 1}; },
                 "models/bad.gltf: node 1 has more than one parent"},
        BadModel{"CountPastAnyBuffer", [](GltfFixture& g) { g.doc["accessors"][0]["count"] = 4000000000u; },
                 "models/bad.gltf: mesh \"tri\" primitive 0 POSITION: accessor reads past the end of its buffer"},
        BadModel{"ByteLengthPastTheBuffer", [](GltfFixture& g) { g.doc["bufferViews"][0]["byteLength"] = 1u << 30; },
                 "models/bad.gltf: mesh \"tri\" primitive 0 POSITION: accessor reads past the end of its buffer"},
        BadModel{"NodesNestedTooDeep",
                 [](GltfFixture& g) {
                     // Hangs node i under node i - 1, starting below Arm. With Body and Arm this
                     // makes a single chain of 150 nodes, well past the limit of 100.
                     for (int i = 2; i < 150; ++i) {
                         g.doc["nodes"][i - 1]["children"] = {i};
                         g.doc["nodes"].push_back({{"name", "n" + std::to_string(i)}});
                     }
                 },
                 "models/bad.gltf: nodes nested more than 100 deep"},
        BadModel{"KeysAndValuesDisagree", [](GltfFixture& g) { g.doc["accessors"][5]["count"] = 1; },
                 "models/bad.gltf: animation \"Wave\" channel 0: 2 key times for 1 values"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Models, AnImageLargerThanATextureMayBeIsRefusedBeforeItIsDecoded) {
    // A PNG header of 10000 x 10000 (400 MB decoded) in a file of a few bytes.
    const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                 0, 0, 0x27, 0x10, 0, 0, 0x27, 0x10, 8, 6, 0, 0, 0, 0, 0, 0, 0};
    std::filesystem::create_directories(dir / "assets/models");
    // The header holds zero bytes, so it is written by size and not as a string. No pixel data
    // follows, so decoding could not succeed; the expected message has to come from the header's
    // dimensions, where 0x2710 is 10000.
    std::ofstream(dir / "assets/models/huge.png", std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
    // No texture or material refers to this image, and it must be refused all the same.
    gltf.doc["images"] = json::array({{{"uri", "huge.png"}}});
    gltf.write(dir, "bad.gltf");
    const std::string e = load_error("models/bad.gltf");
    EXPECT_TRUE(e.starts_with("models/bad.gltf: ")) << e;
    EXPECT_NE(e.find("image 0 is 10000x10000, more than 8192 on a side"), std::string::npos) << e;
}

TEST_F(Models, AMeshWithNothingToDrawLoadsEmptyAsATreeAndMerged) {
    // Points only, or no primitive at all: one empty submesh with the default material.
    for (const char* spoil : {"points", "none"}) {
        SCOPED_TRACE(spoil);
        // A new document per round, since the spoiling below changes it.
        GltfFixture g;
        // Mode 0 is points in glTF, so the primitive has vertices but no triangles.
        if (std::string(spoil) == "points") g.doc["meshes"][0]["primitives"][0]["mode"] = 0;
        else g.doc["meshes"][0]["primitives"] = json::array();
        g.write(dir, std::string(spoil) + ".gltf");
        auto m = tw->assets().load<Model>(json("models/" + std::string(spoil) + ".gltf"));
        // The rule to keep is one material per submesh, also when the submesh is empty.
        ASSERT_EQ(m->mesh_materials[0].size(), m->meshes[0]->submesh_count());
        EXPECT_TRUE(m->meshes[0]->triangles(0).empty());
        EXPECT_EQ(m->merged_materials().size(), 0u);  // nothing drawn, nothing merged
        // T takes the model as a node tree and M takes it merged. Nothing is checked after the
        // step: the test passes if neither loading nor running a frame fails.
        tw.load(R"({"objects": [{"name": "T", "model": "models/)" + std::string(spoil) + R"(.gltf"},
                                {"name": "M", "model": {"path": "models/)" + std::string(spoil) + R"(.gltf", "merge": true}}]})");
        tw.step();
    }
}

TEST_F(Models, DeeplyNestedOrUnholdableJsonIsRefusedAtItsPlace) {
    // The loader would recurse once per level of "extras" (a stack overflow at 200,000).
    const std::string deep = R"({"asset": {"version": "2.0"}, "extras": )" + std::string(200000, '[') +
                             std::string(200000, ']') + "}";
    // The largest double is about 1.8e308, so 1e999 has no finite value.
    const std::string huge = R"({"asset": {"version": "2.0"}, "extras": 1e999})";
    // Wraps JSON text in a binary glTF container: a 12 byte header (magic, version, total length),
    // then an 8 byte chunk header (length, type) and the text. Those two headers are the 20 added
    // to the total length.
    auto glb = [](const std::string& text) {
        std::string out = "glTF";
        auto u32 = [&](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
        u32(2);
        u32(static_cast<std::uint32_t>(20 + text.size()));
        u32(static_cast<std::uint32_t>(text.size()));
        out += "JSON" + text;
        return out;
    };
    std::filesystem::create_directories(dir / "assets/models");
    std::ofstream(dir / "assets/models/deep.gltf", std::ios::binary) << deep;
    std::ofstream(dir / "assets/models/deep.glb", std::ios::binary) << glb(deep);
    std::ofstream(dir / "assets/models/huge.gltf", std::ios::binary) << huge;
    // The text before the first bracket is 40 characters long, and the outer object is level 1.
    // Bracket n is thus level n + 1 at column 40 + n, and level 129, the first one too many, is at
    // column 168.
    EXPECT_EQ(load_error("models/deep.gltf"), "models/deep.gltf:1:168: nested more than 128 lists and objects deep");
    // The same column as in the .gltf: places are counted from the start of the JSON text and not
    // from the start of the container.
    EXPECT_EQ(load_error("models/deep.glb"), "models/deep.glb:1:168: nested more than 128 lists and objects deep");
    // Column 41 is where the number itself begins, right after the same 40 characters.
    EXPECT_EQ(load_error("models/huge.gltf"), "models/huge.gltf:1:41: the number 1e999 is too large for any value");
}

TEST_F(Models, FilesThatAreNotGltfFailNamingTheFile) {
    std::filesystem::create_directories(dir / "assets/models");
    std::ofstream(dir / "assets/models/junk.glb", std::ios::binary) << "glTF\x02\0\0\0garbage";
    std::ofstream(dir / "assets/models/text.gltf") << "{\"asset\": ";
    const std::string junk = load_error("models/junk.glb");
    // A search for the text at position 0 only, which makes this a test of how the message starts.
    // The rest is left open and is printed on failure.
    EXPECT_EQ(junk.rfind("models/junk.glb: not a glTF 2.0 file: ", 0), 0u) << junk;
    // Malformed JSON is named at its place, as in every data file.
    const std::string text = load_error("models/text.gltf");
    // The text is 10 characters long, so column 11 is just past its end, where a value was still
    // expected.
    EXPECT_EQ(text.rfind("models/text.gltf:1:11: malformed JSON: ", 0), 0u) << text;
    EXPECT_EQ(load_error("models/none.glb").rfind("models/none.glb: no such file", 0), 0u);
}

/// A 2 x 2 quad facing +z in glTF (its front in Blender's front view) with texture coordinates
/// as glTF takes them (v down the image), a base colour texture red over blue, and a normal map
/// of one texel, single-sided (drawn from its front only); with a given tangent frame or none.
struct TexturedQuad : GltfFixture {
    // Does its work in the constructor: it builds the document and writes the model, its buffer
    // and both images under the given name. Callers can therefore create one as a temporary and
    // load the files afterwards.
    TexturedQuad(const TempDir& dir, const std::string& name, bool tangents, std::array<std::uint8_t, 3> bump,
                 std::optional<double> bump_scale) {
        // The base constructor has already filled in the triangle. Buffer and document are emptied
        // so that offsets and accessor numbers start from 0 again.
        bin.clear();
        doc = {{"asset", {{"version", "2.0"}}}, {"bufferViews", json::array()}, {"accessors", json::array()}};
        int pos = accessor(view(std::vector<float>{-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}), 5126, 4, "VEC3");
        doc["accessors"][pos]["min"] = {-1, -1, 0};
        doc["accessors"][pos]["max"] = {1, 1, 0};
        int nrm = accessor(view(std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}), 5126, 4, "VEC3");
        // The corners start at the bottom left, which takes v 1 because v runs downwards; the top
        // corners take v 0.
        int uv = accessor(view(std::vector<float>{0, 1, 1, 1, 1, 0, 0, 0}), 5126, 4, "VEC2");
        int idx = accessor(view(std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}), 5123, 6, "SCALAR");
        json attributes = {{"POSITION", pos}, {"NORMAL", nrm}, {"TEXCOORD_0", uv}};
        // Along +u, with the bitangent (normal x tangent) up the image.
        if (tangents) attributes["TANGENT"] = accessor(view(std::vector<float>{1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1}), 5126, 4, "VEC4");
        const std::filesystem::path folder = dir / "assets/models";
        std::filesystem::create_directories(folder);
        // One texel wide and four high, two red rows above two blue, so the boundary lies at the
        // middle of the quad.
        const std::uint8_t colour[] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
        stbi_write_png((folder / (name + "_colour.png")).string().c_str(), 1, 4, 4, colour, 4);
        const std::uint8_t normal[] = {bump[0], bump[1], bump[2], 255};
        stbi_write_png((folder / (name + "_normal.png")).string().c_str(), 1, 1, 4, normal, 4);
        doc["images"] = json::array({{{"uri", name + "_colour.png"}}, {{"uri", name + "_normal.png"}}});
        doc["textures"] = json::array({{{"source", 0}}, {{"source", 1}}});
        json material = {{"name", "painted"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}};
        // Without a scale the material does not mention the normal map at all, although its image
        // is still written. That gives the flat surface the other cases are measured against.
        if (bump_scale) material["normalTexture"] = {{"index", 1}, {"scale", *bump_scale}};
        doc["materials"] = json::array({material});
        doc["meshes"] = json::array({{{"name", "quad"},
                                      {"primitives", json::array({{{"attributes", attributes}, {"indices", idx}, {"material", 0}}})}}});
        doc["nodes"] = json::array({{{"name", "Quad"}, {"mesh", 0}}});
        doc["scenes"] = json::array({{{"nodes", {0}}}});
        doc["scene"] = 0;
        doc["buffers"] = json::array({{{"uri", name + ".bin"}, {"byteLength", bin.size()}}});
        std::ofstream(folder / (name + ".gltf")) << doc.dump();
        std::ofstream(folder / (name + ".bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bin.data()), static_cast<std::streamsize>(bin.size()));
    }
};

TEST(ModelSurfaces, TexturesStandUprightNormalMapsBendWithOrWithoutTangentsAndTheirScaleIsHonoured) {
    TestWorld tw;
    TempDir dir;
    // May give no renderer, or one that does not draw, so the check below has to come before the
    // first use.
    Renderer* renderer = install_drawing(tw, 64, 48);
    ASSERT_TRUE(renderer && renderer->drawing());
    tw->scenes().set_data_root(dir.path());
    tw->assets().set_root(dir.path());
    // The camera looks at the quad's front from +z. The light falls on it at 45 degrees from the
    // game's -x: the flat surface gets cos 45 of it; bent 45 degrees one way along its tangent it
    // gets all of it, the other way none.
    auto frame = [&](const std::string& name, float ambient, bool sun, bool merge = false) {
        // A plain path loads the model as a node tree; merging needs the object form, which is
        // built around that same path.
        json model = "models/" + name + ".gltf";
        if (merge) model = {{"path", model}, {"merge", true}};
        json objects = {{{"name", "MainCamera"},
                         {"tag", "MainCamera"},
                         {"position", {0, 0, 1.2}},
                         {"rotation", {0, 180, 0}},
                         {"components", {{{"type", "Camera"}, {"clear", "color"}, {"background", {0, 0, 0, 1}}}}}},
                        {{"name", "Env"}, {"components", {{{"type", "Environment"}, {"ambient", {ambient, ambient, ambient, 1}}}}}},
                        {{"name", "Thing"}, {"model", model}}};
        // Turned 135 degrees about y, the light travels along (0.71, 0, -0.71), so it comes from
        // -x and +z.
        if (sun)
            objects.push_back({{"name", "Sun"},
                               {"rotation", {0, 135, 0}},
                               {"components", {{{"type", "Light"}, {"kind", "directional"}, {"intensity", 1}}}}});
        tw.load(json{{"objects", objects}}.dump());
        // A frame must run after the load, or read_frame() would not show the new scene.
        tw.step();
        return renderer->read_frame();
    };
    auto red = [](const std::array<std::uint8_t, 4>& p) { return p[0]; };
    // glTF's v runs down the image: the top row of the texture is at the quad's top.
    TexturedQuad(dir, "upright", true, {128, 128, 255}, std::nullopt);
    Image lit_by_ambient = frame("upright", 1, false);
    // Row 3 is near the top of the image and row 44 near the bottom, so red above blue means the
    // texture is upright.
    EXPECT_GT(lit_by_ambient.at(32, 3)[0], 200);
    EXPECT_LT(lit_by_ambient.at(32, 3)[2], 50);
    EXPECT_GT(lit_by_ambient.at(32, 44)[2], 200);
    EXPECT_LT(lit_by_ambient.at(32, 44)[0], 50);

    // The top half is red; read there. Flat: cos 45 (218 encoded).
    const std::array<std::uint8_t, 3> towards = {218, 128, 218}, away = {37, 128, 218};
    // This model has no normal map in its material, so it gives the plain surface's brightness.
    // The encoded cos 45 happens to be 218, the same number as a texel component: there, 218 / 255
    // * 2 - 1 is 0.71, and 37 gives -0.71.
    const std::uint8_t flat = red(frame("upright", 0, true).at(32, 12));
    EXPECT_NEAR(flat, 218, 8);
    struct Case {
        const char* name;
        bool tangents;
        std::array<std::uint8_t, 3> bump;
        std::optional<double> scale;
        int expected;  // -1 dark, 0 flat, 1 fully lit
    };
    // The file's tangent is +x, so -x once mirrored, which is the side the light comes from. A
    // bend along it turns the normal to face the light. The "made" cases have no tangents in the
    // file, so the loaded model needs a frame made from its texture coordinates. Scale 0 removes
    // the sideways part, leaving a flat surface; scale -1 turns -0.71 into 0.71, so "away" becomes
    // "towards".
    const Case cases[] = {
        {"given_towards", true, towards, 1.0, 1},
        {"given_away", true, away, 1.0, -1},
        {"made_towards", false, towards, 1.0, 1},
        {"made_away", false, away, 1.0, -1},
        {"made_flattened", false, away, 0.0, 0},
        {"made_turned", false, away, -1.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a file name of its own, since a path that was loaded before can be
        // answered with the shared model.
        TexturedQuad(dir, c.name, c.tangents, c.bump, c.scale);
        const std::uint8_t r = red(frame(c.name, 0, true).at(32, 12));
        if (c.expected < 0) {
            EXPECT_LT(r, 10);
        } else if (c.expected == 0) {
            // Measured against the flat frame drawn above and not against a computed value, so the
            // tolerance can be tight.
            EXPECT_NEAR(r, flat, 2);
        } else {
            EXPECT_GT(r, 250);
        }
    }
    // Generated and given frames draw the same, and so does the model merged into one mesh.
    const Image made = frame("made_towards", 0, true);
    // Compares whole frames byte for byte, so a difference anywhere in the picture counts, not
    // just at the pixel read above.
    EXPECT_EQ(made.rgba, frame("given_towards", 0, true).rgba);
    EXPECT_EQ(made.rgba, frame("made_towards", 0, true, true).rgba);
    // Here the tangents come from the file, so merging must carry them over unchanged in effect.
    EXPECT_EQ(frame("given_away", 0, true).rgba, frame("given_away", 0, true, true).rgba);
}

}  // namespace
}  // namespace dh::test
