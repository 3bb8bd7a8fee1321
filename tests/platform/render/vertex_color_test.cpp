// Vertex colours reach the frame: they multiply the material's colour per pixel.

#include <gtest/gtest.h>

#include "tests/platform/render/draw_fixture.h"

namespace dh::test {
namespace {

TEST(VertexColors, MultiplyTheMaterialColourAcrossTheFace) {
    TestWorld tw;
    Renderer* renderer = install_drawing(tw, 64, 48);
    ASSERT_TRUE(renderer && renderer->drawing());
    // A quad filling the view at z 2, red on its left edge and blue on its right, under a white
    // and then a green-only material.
    nlohmann::json quad = {{"vertices", {{-1.6, -3, 2}, {-1.6, 3, 2}, {1.6, 3, 2}, {1.6, -3, 2}}},
                           {"colors", {{1, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}}},
                           {"triangles", {0, 1, 2, 0, 2, 3}}};
    auto scene = [&](nlohmann::json color) {
        nlohmann::json material = {{"kind", "unlit"}, {"colors", {{"_Color", color}}}};
        return nlohmann::json{{"objects",
                               {{{"name", "MainCamera"}, {"tag", "MainCamera"},
                                 {"components", {{{"type", "Camera"}, {"clear", "color"}, {"background", {0, 0, 0, 1}}}}}},
                                {{"name", "Quad"},
                                 {"components", {{{"type", "MeshFilter"}, {"mesh", quad}},
                                                 {{"type", "MeshRenderer"}, {"material", material}}}}}}}}
            .dump();
    };
    tw.load(scene({1, 1, 1, 1}));
    tw.step();
    Image img = renderer->read_frame();
    auto left = img.at(2, 24), right = img.at(61, 24), middle = img.at(32, 24);
    EXPECT_GT(left[0], 240);
    EXPECT_LT(left[2], 90);
    EXPECT_GT(right[2], 240);
    EXPECT_LT(right[0], 90);
    EXPECT_GT(middle[0], 100);  // blended between the corners
    EXPECT_GT(middle[2], 100);
    tw.load(scene({0, 1, 0, 1}));
    tw.step();
    img = renderer->read_frame();
    EXPECT_LT(img.at(2, 24)[0] + img.at(2, 24)[1] + img.at(2, 24)[2], 10);  // red x green: black
}

}  // namespace
}  // namespace dh::test
