// Materials, meshes and textures as scene data gives them, and their errors.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/module.h"
#include "platform/render/texture.h"
#include "platform/scene/scene_file.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

// Gives each test a world whose data root is a fresh temporary folder, so that scene texts can
// name files the test has just written.
class Assets : public ::testing::Test {
protected:
    void SetUp() override {
        register_render_module();
        install_render_module(tw.world());
        // Set before any load: a path such as "materials/fader.json" in a scene is looked up below
        // the "assets" folder of this root.
        tw->scenes().set_data_root(dir.path());
        std::filesystem::create_directories(dir / "assets/materials");
    }
    // The stream is a temporary, so the file is flushed and closed at the end of the statement and
    // a load right after it reads the whole text.
    void write(const std::string& path, const std::string& text) { std::ofstream(dir / path) << text; }
    /// The message of loading a scene whose box uses `material`.
    std::string load_error(const std::string& material) {
        // `material` is pasted in as raw JSON, so a path must bring its own quotes. An empty
        // result means that the scene loaded; exceptions other than SceneError go through to the
        // test.
        try {
            tw.load(R"({"objects": [{"name": "Box", "components": [{"type": "MeshFilter", "mesh": "box"},
                {"type": "MeshRenderer", "material": )" + material + "}]}]}");
        } catch (const SceneError& e) {
            return e.what();
        }
        return "";
    }

    // Declared before the world and therefore destroyed after it, so the folder outlasts whatever
    // the world holds.
    TempDir dir;
    TestWorld tw;
};

TEST_F(Assets, MaterialFileGivesKindColoursTexturesAndOptions) {
    // "_Glow" holds a string that is no colour. The load has to fail on it instead of dropping the
    // entry and keeping the rest.
    write("assets/materials/fader.json", R"({"kind": "transparent", "order": 5, "depth_test": false, "fog": false,
        "blend": "additive", "cull": "off", "colors": {"_Color": [0.5, 0.5, 0.5, 0], "_Glow": "skipped"}})");
    EXPECT_NE(load_error(R"("materials/fader.json")").find("colour \"_Glow\": expected a colour \"#rrggbb\""), std::string::npos);
    write("assets/materials/fader.json", R"({"kind": "transparent", "order": 5, "depth_test": false, "fog": false,
        "blend": "additive", "cull": "off", "colors": {"_Color": [0.5, 0.5, 0.5, 0], "_Glow": [1, 0, 0], "_Rim": "#ff000080"},
        "textures": {"_MainTex": {"texture": {"procedural": "plaster", "size": 8}, "offset": [0.25, 0], "scale": [2, 3]}}})");
    // The same path now has new text, so the cache is emptied to make the next load read the file
    // again.
    tw->assets().clear_cache();
    ASSERT_EQ(load_error(R"("materials/fader.json")"), "");
    auto m = tw.get<MeshRenderer>("Box").shared_material();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind(), MaterialKind::Transparent);
    // The JSON has no "name", so the material takes the file's name without its extension.
    EXPECT_EQ(m->name(), "fader");
    EXPECT_EQ(m->get_color("_Color"), (Color{0.5f, 0.5f, 0.5f, 0}));
    // Given as three numbers, so alpha is filled in as 1. "_Rim" below has its alpha in the last
    // two hex digits: 0x80 is 128, out of 255.
    EXPECT_EQ(m->get_color("_Glow"), (Color{1, 0, 0, 1}));
    EXPECT_EQ(m->get_color("_Rim"), (Color{1, 0, 0, 128 / 255.0f}));  // colours read as scene fields read them
    // An absent colour reads as white, so has_color() is the way to tell it from a white that was
    // set.
    EXPECT_FALSE(m->has_color("_TintColor"));
    EXPECT_EQ(m->get_color("_TintColor"), (Color{1, 1, 1, 1}));  // absent colours read white
    EXPECT_EQ(m->order, 5);
    EXPECT_FALSE(m->depth_test);
    EXPECT_FALSE(m->fog);
    EXPECT_EQ(m->blend, BlendMode::Additive);
    EXPECT_EQ(m->cull, CullMode::Off);
    const TextureSlot* t = m->find_texture("_MainTex");
    ASSERT_TRUE(t && t->texture);
    EXPECT_EQ(t->texture->width(), 8);
    EXPECT_EQ(t->offset, Vec2(0.25f, 0));
    EXPECT_EQ(t->scale, Vec2(2, 3));
}

TEST_F(Assets, BadMaterialFileIsReportedWithTheFileAndTheProblem) {
    struct Case {
        const char* file;
        const char* text;  // nullptr: no such file
        const char* expected;
    };
    // The expected texts are fragments, found anywhere in the message. In broken.json the stray
    // brace is the 13th character of the second line, hence 2:13. The number 1e39 is above the
    // largest float, about 3.4e38, and 4294967296 is 2 to the power 32, one more than 32 bits can
    // hold.
    const Case cases[] = {
        {"shiny.json", R"({"kind": "shiny"})", "materials/shiny.json: unknown material kind \"shiny\" (kinds: lit, unlit, transparent, sky)"},
        {"nokind.json", R"({"colors": {}})", "materials/nokind.json: a material needs \"kind\""},
        {"typo.json", R"({"kind": "lit", "colours": {}})", "materials/typo.json: unknown key \"colours\""},
        {"broken.json", "{\"kind\": \"lit\",\n  \"colors\": }", "broken.json:2:13: malformed JSON"},
        {"color.json", R"({"kind": "lit", "colors": {"_Color": [1, 0]}})", "materials/color.json: colour \"_Color\": expected a colour [r, g, b] or [r, g, b, a], got a list of 2"},
        {"inf.json", R"({"kind": "lit", "colors": {"_Color": [1, 0, 1e39]}})", "materials/inf.json: colour \"_Color\": expected [r, g, b]: element 2: 1e+39 is out of range"},
        {"order.json", R"({"kind": "lit", "order": 4294967296})", "materials/order.json: \"order\": 4294967296 is out of range"},
        {"name.json", R"({"kind": "lit", "name": 5})", "materials/name.json: \"name\" must be a string"},
        {"huge.json", R"({"kind": "lit", "textures": {"_MainTex": "huge.png"}})", "huge.png: the image is 10000x10000, more than 8192 on a side"},
        {"tex.json", R"({"kind": "lit", "textures": {"_MainTex": "textures/none.png"}})", "materials/tex.json: texture \"_MainTex\": textures/none.png: no such file"},
        {"proc.json", R"({"kind": "lit", "textures": {"_MainTex": {"procedural": "marble"}}})", "unknown procedural texture \"marble\" (kinds: noise, wood, plaster, wallpaper, dirt)"},
        {"missing.json", nullptr, "materials/missing.json: no such file"},
    };
    // A PNG header that promises 10000 x 10000 pixels (400 MB decoded) in a few bytes.
    write("assets/huge.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x27\x10\0\0\x27\x10\x08\x06\0\0\0\0\0\0\0", 33));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A null text writes no file, which is how the "no such file" case comes about.
        if (c.text) write(std::string("assets/materials/") + c.file, c.text);
        std::string msg = load_error("\"materials/" + std::string(c.file) + "\"");
        EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
        // The scene file and the field are named too.
        EXPECT_NE(msg.find("<test scene>: /objects/0/components/1/material"), std::string::npos) << msg;
    }
    // A path that climbs out with ".." is refused for where it points, before the question of
    // whether such a file exists matters to the message.
    EXPECT_NE(load_error(R"("../outside.json")").find("cannot leave the data folder"), std::string::npos);
}

TEST_F(Assets, MeshGridsPastTheirLimitsStopTheLoad) {
    struct Case {
        const char* fields;
        const char* message;
    };
    // Each field has a range of its own. In the second case both fields are too large and the
    // message names "columns". A zero for "rows" is refused, while "count" may be 0.
    for (const Case& c : std::vector<Case>{
             {R"("count": 100000000)", "field \"count\" of MeshGrid: 100000000 is out of range (0 to 100000)"},
             {R"("columns": 100000, "rows": 100000)", "field \"columns\" of MeshGrid: 100000 is out of range (1 to 1000)"},
             {R"("rows": 0)", "field \"rows\" of MeshGrid: 0 is out of range (1 to 1000)"},
         }) {
        // Stays empty if the load succeeds, and then the search below fails and reports it.
        std::string error;
        try {
            tw.load(std::string(R"({"objects": [{"name": "G", "components": [{"type": "MeshGrid", )") + c.fields + "}]}]}");
        } catch (const SceneError& e) {
            error = e.what();
        }
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST_F(Assets, MaterialInstanceIsMadeOnFirstUseAndSharedMaterialStaysShared) {
    tw.load(R"({"objects": [
        {"name": "A", "components": [{"type": "MeshRenderer", "material": {"kind": "lit", "colors": {"_Color": [0, 1, 0, 1]}}}]},
        {"name": "B", "components": [{"type": "MeshRenderer", "material": {"kind": "lit", "colors": {"_Color": [0, 1, 0, 1]}}}]},
        {"name": "None", "components": [{"type": "MeshRenderer"}]}]})");
    MeshRenderer& a = tw.get<MeshRenderer>("A");
    MeshRenderer& b = tw.get<MeshRenderer>("B");
    auto shared = a.shared_material();
    // A and B each spell out their material inline, yet the equal descriptions give one shared
    // object: the pointers are compared here, not the contents.
    ASSERT_EQ(shared, b.shared_material());
    EXPECT_FALSE(a.has_instance());
    // The first call to material() makes a copy that belongs to this renderer. Changing its colour
    // below leaves the shared material, and so B, as it was.
    auto inst = a.material();
    EXPECT_NE(inst, shared);
    EXPECT_EQ(a.material(), inst);  // made once
    EXPECT_EQ(inst->get_color("_Color"), (Color{0, 1, 0, 1}));
    inst->set_color("_Color", {1, 0, 0, 1});
    EXPECT_EQ(shared->get_color("_Color"), (Color{0, 1, 0, 1}));
    EXPECT_EQ(b.shared_material(), shared);
    // Giving a renderer a material drops its instance.
    a.set_material(shared);
    EXPECT_FALSE(a.has_instance());
    EXPECT_EQ(a.shared_material(), shared);
    // No material: reading the instance ends the hook like a missing reference.
    EXPECT_THROW(tw.get<MeshRenderer>("None").material(), MissingReference);
    EXPECT_EQ(tw.get<MeshRenderer>("None").shared_material(), nullptr);
}

TEST_F(Assets, PrimitivesFaceOutwardWithTheirTrianglesClockwiseFromTheFront) {
    for (const char* name : {"box", "plane", "quad", "sphere", "capsule", "cylinder"}) {
        SCOPED_TRACE(name);
        auto m = Mesh::primitive(name);
        ASSERT_FALSE(m->vertices().empty());
        // One normal and one uv for each vertex, so that a triangle index can be used on all three
        // arrays, as the loop below does.
        ASSERT_EQ(m->normals().size(), m->vertices().size());
        ASSERT_EQ(m->uvs().size(), m->vertices().size());
        const auto& t = m->triangles();
        ASSERT_EQ(t.size() % 3, 0u);
        // Every face's winding normal agrees with the stored normals of its corners.
        for (std::size_t i = 0; i < t.size(); i += 3) {
            Vec3 a = m->vertices()[t[i]], b = m->vertices()[t[i + 1]], c = m->vertices()[t[i + 2]];
            // With corners a, b, c clockwise as seen from the front, this product points to the
            // front. The box's stored normals point outward, so a triangle with two corners
            // swapped would give a negative dot product.
            Vec3 face = glm::cross(b - a, c - a);
            if (glm::length(face) < 1e-6f) continue;  // the collapsed corners at a pole
            for (int k = 0; k < 3; ++k) ASSERT_GT(glm::dot(face, m->normals()[t[i + k]]), 0) << "triangle " << i / 3;
        }
    }
    // The box is 1 on a side and centred on the origin; the capsule reaches 1 above its centre,
    // and the plane 5 to the side.
    EXPECT_EQ(Mesh::primitive("box")->bounds().min, Vec3(-0.5f));
    EXPECT_EQ(Mesh::primitive("box")->bounds().max, Vec3(0.5f));
    EXPECT_NEAR(Mesh::primitive("capsule")->bounds().max.y, 1.0f, 1e-5f);
    EXPECT_NEAR(Mesh::primitive("plane")->bounds().max.x, 5.0f, 1e-5f);
    EXPECT_EQ(Mesh::primitive("quad")->normals()[0], Vec3(0, 0, -1));
    try {
        Mesh::primitive("cone");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "unknown mesh primitive \"cone\" (primitives: box, plane, quad, sphere, capsule, cylinder)");
    }
}

/// Every corner's tangent is unit length, across its normal, along +u of each face it is on, and
/// its bitangent (normal x tangent x w) along +v.
void expect_tangents_follow_the_uvs(const Mesh& m) {
    // Checked first because the loops index the tangents by vertex. A fatal assertion returns from
    // this helper, not from the test that called it.
    ASSERT_EQ(m.tangents().size(), m.vertices().size());
    for (std::size_t i = 0; i < m.vertices().size(); ++i) {
        const Vec4& t = m.tangents()[i];
        ASSERT_NEAR(glm::length(Vec3(t)), 1, 1e-4) << "vertex " << i;
        ASSERT_NEAR(glm::dot(Vec3(t), m.normals()[i]), 0, 1e-4) << "vertex " << i;
        // w is a sign, not a length: it says which way the bitangent points, and mirrored uvs turn
        // it round.
        ASSERT_TRUE(t.w == 1 || t.w == -1) << "vertex " << i;
    }
    const auto& tris = m.triangles();
    for (std::size_t i = 0; i < tris.size(); i += 3) {
        const auto a = static_cast<std::size_t>(tris[i]), b = static_cast<std::size_t>(tris[i + 1]),
                   c = static_cast<std::size_t>(tris[i + 2]);
        const Vec3 e1 = m.vertices()[b] - m.vertices()[a], e2 = m.vertices()[c] - m.vertices()[a];
        const Vec2 d1 = m.uvs()[b] - m.uvs()[a], d2 = m.uvs()[c] - m.uvs()[a];
        // Twice the signed area of the triangle in texture space. It is the divisor below, so a
        // triangle with almost no such area is skipped.
        const float det = d1.x * d2.y - d2.x * d1.y;
        if (glm::length(glm::cross(e1, e2)) < 1e-6f || std::abs(det) < 1e-8f) continue;  // collapsed at a pole
        // Solves e1 = du * d1.x + dv * d1.y and e2 = du * d2.x + dv * d2.y for the directions in
        // which u and v grow. For corners (0, 0, 0), (0, 1, 0), (1, 1, 0) with uvs (0, 0), (0, 1),
        // (1, 1), det is -1, du is (1, 0, 0) and dv is (0, 1, 0).
        const Vec3 du = (e1 * d2.y - e2 * d1.y) / det, dv = (e2 * d1.x - e1 * d2.x) / det;
        for (std::size_t k : {a, b, c}) {
            const Vec4& t = m.tangents()[k];
            const Vec3 bitangent = glm::cross(m.normals()[k], Vec3(t)) * t.w;
            // Just the sign is checked, not equality, because a vertex shared by several faces has
            // one tangent that must suit them all.
            ASSERT_GT(glm::dot(Vec3(t), du), 0) << "triangle " << i / 3 << " corner " << k;
            ASSERT_GT(glm::dot(bitangent, dv), 0) << "triangle " << i / 3 << " corner " << k;
        }
    }
}

TEST_F(Assets, PrimitivesAndMeshArraysGetTangentsAlongTheirTextureCoordinates) {
    for (const char* name : {"box", "plane", "quad", "sphere", "capsule", "cylinder"}) {
        SCOPED_TRACE(name);
        expect_tangents_follow_the_uvs(*Mesh::primitive(name));
    }
    // Arrays without tangents get them from their uvs, either way round (u mirrored: w -1).
    auto quad = [&](const char* uvs) {
        return load_mesh(nlohmann::json::parse(R"({"vertices": [[0, 0, 0], [0, 1, 0], [1, 1, 0], [1, 0, 0]],
                                         "triangles": [0, 1, 2, 0, 2, 3], "uvs": )" + std::string(uvs) + "}"),
                         tw->assets());
    };
    // The three mappings are u along +x, u mirrored, and v upside down.
    for (const char* uvs : {"[[0, 0], [0, 1], [1, 1], [1, 0]]", "[[1, 0], [1, 1], [0, 1], [0, 0]]",
                            "[[0, 1], [0, 0], [1, 0], [1, 1]]"}) {
        SCOPED_TRACE(uvs);
        expect_tangents_follow_the_uvs(*quad(uvs));
    }
    // The normal is (0, 0, -1), and normal x (1, 0, 0) is (0, -1, 0), while v grows along +y. So w
    // has to be -1. With u mirrored, the product already points along +y and w is 1.
    EXPECT_EQ(quad("[[0, 0], [0, 1], [1, 1], [1, 0]]")->tangents()[0], Vec4(1, 0, 0, -1));
    EXPECT_EQ(quad("[[1, 0], [1, 1], [0, 1], [0, 0]]")->tangents()[0], Vec4(-1, 0, 0, 1));
    // Given tangents stay as given; without uvs there is no frame to make.
    auto given = load_mesh(nlohmann::json::parse(R"({"vertices": [[0, 0, 0], [0, 1, 0], [1, 1, 0]], "triangles": [0, 1, 2],
        "uvs": [[0, 0], [0, 1], [1, 1]], "tangents": [[0, 1, 0, 1], [0, 1, 0, 1], [0, 1, 0, 1]]})"),
                           tw->assets());
    // These uvs would give a tangent along +x, so finding +y shows that the given list was not
    // computed over.
    EXPECT_EQ(given->tangents()[2], Vec4(0, 1, 0, 1));
    auto bare = load_mesh(nlohmann::json::parse(R"({"vertices": [[0, 0, 0], [0, 1, 0], [1, 1, 0]], "triangles": [0, 1, 2]})"),
                          tw->assets());
    EXPECT_TRUE(bare->tangents().empty());
    // Faces without texture area still get a tangent across the normal.
    Mesh flat("flat");
    std::vector<Vec3> v = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // All corners share one uv, so the texture gives no direction and the uv determinant is 0.
    std::vector<Vec2> uv(3, Vec2(0.5f));
    flat.set_vertices(v);
    flat.set_uvs(uv);
    flat.set_triangles(std::vector<std::int32_t>{0, 1, 2});
    // Normals come before tangents, since each tangent has to lie across its vertex's normal.
    flat.recalculate_normals();
    flat.recalculate_tangents();
    ASSERT_EQ(flat.tangents().size(), 3u);
    EXPECT_NEAR(glm::dot(Vec3(flat.tangents()[0]), flat.normals()[0]), 0, 1e-6);
    EXPECT_NEAR(glm::length(Vec3(flat.tangents()[0])), 1, 1e-6);
}

TEST_F(Assets, MeshArraysGetBoundsAndNormalsAndBadIndicesAreRefused) {
    Mesh m("ScreenMesh");
    std::vector<Vec3> v = {{-1, 2, 1}, {3, 2, 1}, {-1, -2, 1}, {3, -2, 1}};
    // The vertices go in before the triangles, because set_triangles() checks each index against
    // the current vertex count.
    m.set_vertices(v);
    std::vector<std::int32_t> tris = {0, 1, 2, 2, 1, 3};
    m.set_triangles(tris);
    m.recalculate_bounds();
    m.recalculate_normals();
    EXPECT_EQ(m.bounds().min, Vec3(-1, -2, 1));
    EXPECT_EQ(m.bounds().max, Vec3(3, 2, 1));
    // Each triangle's edge product points along -z: for the first, (4, 0, 0) x (0, -4, 0) is (0,
    // 0, -16), which is scaled to unit length.
    for (const Vec3& n : m.normals()) EXPECT_EQ(n, Vec3(0, 0, -1));
    // The version goes up when the mesh's data is set, so a holder of an older number can tell
    // that the mesh has changed.
    auto before = m.version();
    std::vector<Vec2> uv(4, Vec2(0.5f));
    m.set_uvs(uv);
    EXPECT_GT(m.version(), before);
    // With 4 vertices the last valid index is 3, so 4 is the first one out of range.
    std::vector<std::int32_t> bad = {0, 1, 4};
    try {
        m.set_triangles(bad);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "mesh \"ScreenMesh\": triangle index 4 is out of range (4 vertices)");
    }
    // Two indices do not make a whole triangle, so the list is refused although each index is in
    // range.
    std::vector<std::int32_t> ragged = {0, 1};
    EXPECT_THROW(m.set_triangles(ragged), std::invalid_argument);
    EXPECT_EQ(m.triangles(), tris);  // unchanged by the refused lists
}

TEST_F(Assets, MeshFilterTakesPrimitivesInlineArraysAndMeshFiles) {
    std::filesystem::create_directories(dir / "assets/meshes");
    write("assets/meshes/tri.json", R"({"vertices": [[0, 0, 0], [0, 1, 0], [1, 0, 0]], "triangles": [0, 1, 2]})");
    // "P" names a primitive, "I" and "C" give arrays in the scene, and "F" names a file. "C" also
    // carries the optional colours and tangents, which must come through as given.
    tw.load(R"({"objects": [
        {"name": "P", "components": [{"type": "MeshFilter", "mesh": "cylinder"}]},
        {"name": "I", "components": [{"type": "MeshFilter", "mesh": {"vertices": [[0, 0, 0], [0, 1, 0], [1, 0, 0]],
                                                                      "uvs": [[0, 0], [0, 1], [1, 0]], "triangles": [0, 1, 2]}}]},
        {"name": "F", "components": [{"type": "MeshFilter", "mesh": "meshes/tri.json"}]},
        {"name": "C", "components": [{"type": "MeshFilter", "mesh": {"vertices": [[0, 0, 0], [0, 1, 0], [1, 0, 0]],
            "colors": [[1, 0, 0, 1], [0, 1, 0, 1], [0, 0, 1, 0.5]], "tangents": [[1, 0, 0, 1], [1, 0, 0, 1], [1, 0, 0, -1]],
            "triangles": [0, 1, 2]}}]}]})");
    EXPECT_EQ(tw.get<MeshFilter>("P").mesh->name(), "cylinder");
    EXPECT_EQ(tw.get<MeshFilter>("C").mesh->colors()[2], Vec4(0, 0, 1, 0.5f));
    EXPECT_EQ(tw.get<MeshFilter>("C").mesh->tangents()[2].w, -1);
    // Neither the inline mesh nor the file lists normals or bounds, so both have to be worked out
    // on loading, whichever way the arrays arrive.
    for (const char* o : {"I", "F"}) {
        auto& m = *tw.get<MeshFilter>(o).mesh;
        EXPECT_EQ(m.vertices().size(), 3u);
        ASSERT_EQ(m.normals().size(), 3u);
        EXPECT_EQ(m.normals()[0], Vec3(0, 0, -1));  // computed: clockwise seen from -z
        EXPECT_EQ(m.bounds().max, Vec3(1, 1, 0));
    }
    // Returns the load's message, or an empty string if it loaded. Both returns build a
    // std::string so that the lambda's return type is the same on each path.
    auto error = [&](const std::string& mesh) {
        try {
            tw.load(R"({"objects": [{"name": "X", "components": [{"type": "MeshFilter", "mesh": )" + mesh + "}]}]}");
        } catch (const SceneError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_NE(error(R"("cone")").find("unknown mesh primitive \"cone\""), std::string::npos);
    EXPECT_NE(error(R"({"vertices": [[0, 0, 0]], "triangles": [0, 0, 3]})").find("triangle index 3 is out of range"), std::string::npos);
    EXPECT_NE(error(R"({"vertices": [[0, 0]]})").find("vertices[0] must be a list of 3 numbers"), std::string::npos);
    // Per-vertex arrays must match the vertex count, and a surplus is an error instead of being
    // cut off.
    EXPECT_NE(error(R"({"vertices": [[0, 0, 0]], "uvs": [[0, 0], [1, 1]]})").find("2 uvs for 1 vertices"), std::string::npos);
    EXPECT_NE(error(R"({"vertices": [[0, 0, 0]], "colors": [[1, 0, 0, 1], [0, 1, 0, 1]]})").find("2 colors for 1 vertices"),
              std::string::npos);
    EXPECT_NE(error(R"({"vertices": [[0, 0, 0]], "tangents": [[1, 0, 0]]})").find("tangents[0] must be a list of 4 numbers"),
              std::string::npos);
    EXPECT_NE(error(R"("meshes/none.json")").find("meshes/none.json: no such file"), std::string::npos);
}

TEST_F(Assets, ProceduralTexturesTileAndDifferBySeed) {
    for (const char* kind : {"noise", "wood", "plaster", "wallpaper", "dirt"}) {
        SCOPED_TRACE(kind);
        // The two textures differ in the seed alone, so different pixels show that the seed has an
        // effect.
        auto a = Texture::procedural(kind, 64, 1), b = Texture::procedural(kind, 64, 2);
        EXPECT_EQ(a->width(), 64);
        EXPECT_NE(a->pixels(), b->pixels());
        EXPECT_EQ(a->pixels(), Texture::procedural(kind, 64, 1)->pixels());  // the same every run
        // Seamless: the step across the wrap is no bigger than the largest step inside.
        int inside = 0, across = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x + 1 < 64; ++x) inside = std::max(inside, std::abs(a->pixel(x, y)[0] - a->pixel(x + 1, y)[0]));
            across = std::max(across, std::abs(a->pixel(63, y)[0] - a->pixel(0, y)[0]));
        }
        EXPECT_LE(across, inside);
    }
    EXPECT_THROW(Texture::procedural("noise", 100, 1), std::invalid_argument);
}

TEST(GeneratedTextures, KeepTheirPixelsWhicheverThreadMakesThem) {
    // Hashes of the pixels as the frame loop alone made them; from 64 x 64 a worker makes half.
    struct Case {
        const char* kind;
        int size;
        std::uint64_t hash;
    };
    // Size 32 stays below the point where a worker joins in, and the other sizes are at or above
    // it, so both ways of making the pixels are covered.
    const Case cases[] = {
        {"noise", 32, 0x327abf8c739bf06eull},     {"noise", 128, 0x9e71ceb25dafa312ull},
        {"wood", 64, 0xd1e63c9032d0623full},      {"wood", 128, 0x9b08d424eec9554bull},
        {"plaster", 256, 0x1db4768df5c2ff09ull},  {"wallpaper", 32, 0xd55d1ce4bfad9251ull},
        {"wallpaper", 128, 0x29dc9bfa82a47501ull}, {"dirt", 64, 0xc82f4a6be3c6237bull},
        {"dirt", 256, 0x0b3c97af97943193ull},
    };
    for (const Case& c : cases) {
        std::uint64_t h = 1469598103934665603ull;  // FNV-1a
        // The hashes belong to seed 7, and another seed would change them. The variable keeps the
        // texture alive while the loop reads its pixels.
        const auto texture = Texture::procedural(c.kind, c.size, 7);
        for (std::uint8_t b : texture->pixels()) {
            // The byte is mixed in before the multiplication, the order that FNV-1a prescribes.
            // The product wraps at 64 bits, which is well defined for an unsigned type, and the
            // result depends on the order of the bytes as well as their values.
            h ^= b;
            h *= 1099511628211ull;
        }
        EXPECT_EQ(h, c.hash) << c.kind << " " << c.size;
    }
}

}  // namespace
}  // namespace dh::test
