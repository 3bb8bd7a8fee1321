// A lit material's normal and emission maps reach the frame.

#include <gtest/gtest.h>

#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/texture.h"
#include "tests/platform/render/draw_fixture.h"

namespace dh::test {
namespace {

constexpr int kWidth = 64, kHeight = 48;

/// A quad filling the view at z 2, facing the camera, with one tangent at every corner.
nlohmann::json quad(const std::array<float, 4>& tangent) {
    nlohmann::json t = {tangent[0], tangent[1], tangent[2], tangent[3]};
    return {{"vertices", {{-1.6, -3, 2}, {-1.6, 3, 2}, {1.6, 3, 2}, {1.6, -3, 2}}},
            {"normals", {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}}},
            {"uvs", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
            {"tangents", {t, t, t, t}},
            {"triangles", {0, 1, 2, 0, 2, 3}}};
}

/// No ambient light; `more` adds objects.
std::string scene(const nlohmann::json& mesh, float roll, const nlohmann::json& material, nlohmann::json more) {
    nlohmann::json objects = {
        {{"name", "MainCamera"},
         {"tag", "MainCamera"},
         {"components", {{{"type", "Camera"}, {"clear", "color"}, {"background", {0, 0, 0, 1}}}}}},
        {{"name", "Env"}, {"components", {{{"type", "Environment"}, {"ambient", {0, 0, 0, 1}}}}}},
        {{"name", "Quad"},
         {"rotation", {0, 0, roll}},
         {"components",
          {{{"type", "MeshFilter"}, {"mesh", mesh}}, {{"type", "MeshRenderer"}, {"material", material}}}}}};
    for (auto& o : more) objects.push_back(o);
    return nlohmann::json{{"objects", objects}}.dump();
}

std::shared_ptr<Texture> texture(int width, int height, std::vector<std::uint8_t> rgba, bool srgb) {
    auto t = std::make_shared<Texture>(width, height, std::move(rgba));
    t->srgb = srgb;
    return t;
}

int sum(const std::array<std::uint8_t, 4>& p) { return p[0] + p[1] + p[2]; }

TEST(SurfaceMaps, NormalMapTurnsTheSurfaceTowardsOrAwayFromASideLight) {
    TestWorld tw;
    Renderer* renderer = install_drawing(tw, kWidth, kHeight);
    ASSERT_TRUE(renderer && renderer->drawing());
    // The light shines towards +x, along the quad: unbent it gets none. A map texel bent 45
    // degrees along its tangent (r) or bitangent (g) turns the normal towards -x (lit, cos 45)
    // or +x (dark), depending on the tangent, its handedness and the object's own turn.
    const std::uint8_t kMinus = 37, kFlat = 128, kPlus = 218, kUp = 218;
    struct Case {
        const char* what;
        std::array<float, 4> tangent;
        float roll;
        std::uint8_t r, g;
        bool lit;
    };
    const Case cases[] = {
        {"bent against the tangent", {1, 0, 0, 1}, 0, kMinus, kFlat, true},
        {"bent along the tangent", {1, 0, 0, 1}, 0, kPlus, kFlat, false},
        {"bitangent of +1 handedness", {0, -1, 0, 1}, 0, kFlat, kUp, true},
        {"bitangent of -1 handedness", {0, -1, 0, -1}, 0, kFlat, kUp, false},
        {"tangent turned with the object", {1, 0, 0, 1}, 180, kMinus, kFlat, false},
        {"tangent turned with the object, bent back", {1, 0, 0, 1}, 180, kPlus, kFlat, true},
    };
    nlohmann::json sun = {{{"name", "Sun"},
                           {"rotation", {0, 90, 0}},
                           {"components", {{{"type", "Light"}, {"kind", "directional"}, {"intensity", 1}}}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tw.load(scene(quad(c.tangent), c.roll, {{"kind", "lit"}}, sun));
        tw.step();
        EXPECT_EQ(sum(renderer->read_frame().at(32, 24)), 0) << "without a map";
        auto material = tw.get<MeshRenderer>("Quad").material();
        material->set_texture("_BumpMap", texture(1, 1, {c.r, c.g, kPlus, 255}, false));
        tw.step();
        auto p = renderer->read_frame().at(32, 24);
        if (c.lit) {
            EXPECT_NEAR(p[0], 218, 8);  // cos 45 of full white, encoded
            EXPECT_EQ(p[0], p[2]);
        } else {
            EXPECT_EQ(sum(p), 0);
        }
    }
}

TEST(SurfaceMaps, EmissionMapPatternsTheEmissionInTheDark) {
    TestWorld tw;
    Renderer* renderer = install_drawing(tw, kWidth, kHeight);
    ASSERT_TRUE(renderer && renderer->drawing());
    auto material = [](nlohmann::json emission) {
        return nlohmann::json{{"kind", "lit"}, {"colors", {{"_Color", {0, 0, 0, 1}}, {"_EmissionColor", emission}}}};
    };
    // Black at both ends, white in the middle (it repeats, so the ends meet black); no light at all.
    auto map = texture(4, 1, {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255}, true);
    tw.load(scene(quad({1, 0, 0, 1}), 0, material({1, 1, 1, 1}), nlohmann::json::array()));
    tw.step();
    EXPECT_GT(renderer->read_frame().at(2, 24)[0], 240) << "the emission colour alone";
    tw.get<MeshRenderer>("Quad").material()->set_texture("_EmissionMap", map);
    tw.step();
    Image img = renderer->read_frame();
    EXPECT_LT(sum(img.at(2, 24)), 10);
    EXPECT_LT(sum(img.at(61, 24)), 10);
    EXPECT_GT(img.at(32, 24)[0], 240);
    EXPECT_EQ(img.at(32, 24)[0], img.at(32, 24)[2]);
    // The map multiplies the colour: red stays red where the map is white.
    tw.load(scene(quad({1, 0, 0, 1}), 0, material({1, 0, 0, 1}), nlohmann::json::array()));
    tw.get<MeshRenderer>("Quad").material()->set_texture("_EmissionMap", map);
    tw.step();
    img = renderer->read_frame();
    EXPECT_GT(img.at(32, 24)[0], 240);
    EXPECT_EQ(img.at(32, 24)[1] + img.at(32, 24)[2], 0);
    EXPECT_LT(sum(img.at(2, 24)), 10);
}

}  // namespace
}  // namespace dh::test
