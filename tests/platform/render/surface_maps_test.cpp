// A lit material's normal, emission and roughness maps reach the frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

TEST(SurfaceMaps, MeshesWithoutTangentsBendAlongTheFrameMadeFromTheirUvs) {
    TestWorld tw;
    Renderer* renderer = install_drawing(tw, kWidth, kHeight);
    ASSERT_TRUE(renderer && renderer->drawing());
    nlohmann::json bare = quad({1, 0, 0, 1});
    bare.erase("tangents");
    // +u runs along +x and +v along +y: the frame given by hand has w -1 on this face.
    const nlohmann::json given = quad({1, 0, 0, -1});
    // A lamp down and to the left of the middle: bent towards -x or -y the middle gets more light.
    nlohmann::json lamp = {{{"name", "Lamp"},
                            {"position", {-1.5, -1.5, 1.5}},
                            {"components", {{{"type", "Light"}, {"kind", "point"}, {"intensity", 3}, {"range", 8}}}}}};
    auto frame = [&](const nlohmann::json& mesh, std::uint8_t r, std::uint8_t g) {
        tw.load(scene(mesh, 0, {{"kind", "lit"}}, lamp));
        tw.get<MeshRenderer>("Quad").material()->set_texture("_BumpMap", texture(1, 1, {r, g, 218, 255}, false));
        tw.step();
        return renderer->read_frame();
    };
    const int flat = sum(frame(bare, 128, 128).at(32, 24));
    ASSERT_GT(flat, 0);
    struct Case {
        std::uint8_t r, g;
        bool brighter;
    };
    for (const Case& c : {Case{37, 128, true}, Case{218, 128, false}, Case{128, 37, true}, Case{128, 218, false}}) {
        SCOPED_TRACE(testing::Message() << "map texel " << int(c.r) << ", " << int(c.g));
        Image made = frame(bare, c.r, c.g), by_hand = frame(given, c.r, c.g);
        EXPECT_EQ(made.rgba, by_hand.rgba);
        const int middle = sum(made.at(32, 24));
        if (c.brighter) {
            EXPECT_GT(middle, flat + 30);
        } else {
            EXPECT_LT(middle, flat - 30);
        }
    }
}

/// Column of the brightest run of a row of values (the middle of the columns within 1 of the top).
float peak_column(const std::vector<int>& row) {
    const int top = *std::max_element(row.begin(), row.end());
    float sum_x = 0, n = 0;
    for (std::size_t x = 0; x < row.size(); ++x)
        if (row[x] >= top - 1) sum_x += static_cast<float>(x), ++n;
    return sum_x / n;
}

TEST(SurfaceMaps, RoughnessBelowOneAddsAHighlightThatMovesWithTheLight) {
    TestWorld tw;
    Renderer* renderer = install_drawing(tw, kWidth, kHeight);
    ASSERT_TRUE(renderer && renderer->drawing());
    auto lit = [](nlohmann::json colors) { return nlohmann::json{{"kind", "lit"}, {"colors", colors}}; };
    const nlohmann::json matte = lit({{"_Color", {1, 1, 1, 1}}});
    const nlohmann::json varnish = lit({{"_Color", {1, 1, 1, 1}}, {"_MetallicRoughness", {0, 0.3, 0, 1}}});
    auto frame = [&](const nlohmann::json& material, const nlohmann::json& light, float x) {
        nlohmann::json l = light;
        l["type"] = "Light";
        nlohmann::json lamp = {{{"name", "Lamp"}, {"position", {x, 0, 1}}, {"components", {l}}}};
        tw.load(scene(quad({1, 0, 0, 1}), 0, material, lamp));
        tw.step();
        return renderer->read_frame();
    };
    auto row = [](const Image& img, const Image* minus) {
        std::vector<int> out;
        for (int x = 0; x < kWidth; ++x) out.push_back(sum(img.at(x, 24)) - (minus ? sum(minus->at(x, 24)) : 0));
        return out;
    };
    struct Case {
        const char* what;
        nlohmann::json light;
    };
    const Case cases[] = {
        {"point light", {{"kind", "point"}, {"intensity", 1}, {"range", 4}}},
        {"spot light", {{"kind", "spot"}, {"intensity", 1}, {"range", 4}, {"spot_angle", 150}}},
        {"flashlight (a spot with shadows)", {{"kind", "spot"}, {"intensity", 1}, {"range", 4}, {"spot_angle", 150}, {"shadows", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Unset and fully rough draw the same matte surface, byte for byte, metal or not.
        const Image plain = frame(matte, c.light, 0.9f);
        EXPECT_EQ(frame(lit({{"_Color", {1, 1, 1, 1}}, {"_MetallicRoughness", {0, 1, 0, 1}}}), c.light, 0.9f).rgba, plain.rgba);
        EXPECT_EQ(frame(lit({{"_Color", {1, 1, 1, 1}}, {"_MetallicRoughness", {1, 1, 0, 1}}}), c.light, 0.9f).rgba, plain.rgba);
        // The diffuse light peaks straight in front of the lamp; the highlight where the lamp's
        // mirror image lies, between the lamp and the camera, and it follows the lamp across.
        float last = -1;
        for (float x : {-0.9f, 0.9f}) {
            SCOPED_TRACE(testing::Message() << "lamp at x " << x);
            const Image m = frame(matte, c.light, x), v = frame(varnish, c.light, x);
            const std::vector<int> highlight = row(v, &m);
            EXPECT_GT(*std::max_element(highlight.begin(), highlight.end()), 30);
            const float diffuse_at = peak_column(row(m, nullptr)), highlight_at = peak_column(highlight);
            EXPECT_EQ(diffuse_at > 32, highlight_at > 32);
            EXPECT_LT(std::abs(highlight_at - 31.5f), std::abs(diffuse_at - 31.5f));
            EXPECT_GT(std::abs(highlight_at - 31.5f), 2);
            if (last >= 0) {
                EXPECT_NE(last > 32, highlight_at > 32);
            }
            last = highlight_at;
            // Away from the highlight the surface is the matte one.
            const int far_x = highlight_at > 32 ? 1 : kWidth - 2;
            EXPECT_NEAR(sum(v.at(far_x, 24)), sum(m.at(far_x, 24)), 3);
        }
    }
    // A metal's highlight takes its colour; a dielectric's is white.
    const nlohmann::json point = cases[0].light;
    const Image red = frame(lit({{"_Color", {1, 0, 0, 1}}}), point, 0.9f);
    const Image red_metal = frame(lit({{"_Color", {1, 0, 0, 1}}, {"_MetallicRoughness", {1, 0.3, 0, 1}}}), point, 0.9f);
    const Image red_varnish = frame(lit({{"_Color", {1, 0, 0, 1}}, {"_MetallicRoughness", {0, 0.3, 0, 1}}}), point, 0.9f);
    const int at = static_cast<int>(peak_column(row(red_metal, &red)));
    EXPECT_GT(red_metal.at(at, 24)[0], red.at(at, 24)[0] + 20);
    EXPECT_EQ(red_metal.at(at, 24)[1], 0);
    EXPECT_GT(red_varnish.at(at, 24)[1], 20);
    // The gloss map's g multiplies the roughness (and its b the metallic), as in glTF.
    const Image by_factor = frame(varnish, point, 0.9f);
    tw.load(scene(quad({1, 0, 0, 1}), 0, lit({{"_Color", {1, 1, 1, 1}}, {"_MetallicRoughness", {0, 1, 0, 1}}}),
                  {{{"name", "Lamp"}, {"position", {0.9, 0, 1}}, {"components", {{{"type", "Light"}, {"kind", "point"}, {"intensity", 1}, {"range", 4}}}}}}));
    tw.get<MeshRenderer>("Quad").material()->set_texture("_MetallicGlossMap", texture(1, 1, {0, 77, 0, 255}, false));
    tw.step();
    const Image by_map = renderer->read_frame();
    for (int x = 0; x < kWidth; x += 3)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(by_map.at(x, 24)[k], by_factor.at(x, 24)[k], 2) << "column " << x;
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
