// Mipmap levels made on the CPU: the mean of each 2 x 2 block, in linear light for sRGB
// textures, with odd sizes folding their last row or column into the neighbouring mean.

#include <gtest/gtest.h>

#include "platform/render/gl_program.h"

namespace dh::test {
namespace {

using Texels = std::vector<std::uint8_t>;

Texels grey(std::initializer_list<int> values) {
    Texels out;
    for (int v : values) out.insert(out.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v),
                                                 static_cast<std::uint8_t>(v), 255});
    return out;
}

TEST(MipLevels, EachTexelIsTheMeanOfTheBlockAboveIt) {
    struct Case {
        const char* what;
        Texels above;
        int w, h;
        bool srgb;
        Texels expected;
    };
    const std::vector<Case> cases = {
        // Black and white: 0.5 in linear light, which sRGB stores as 188, not 128.
        {"checker, linear", grey({0, 255, 255, 0}), 2, 2, false, grey({128})},
        {"checker, sRGB", grey({0, 255, 255, 0}), 2, 2, true, grey({188})},
        {"flat stays flat", grey({77, 77, 77, 77}), 2, 2, true, grey({77})},
        {"odd width folds in the last column", grey({0, 30, 60}), 3, 1, false, grey({30})},
        {"4 x 2 in two blocks", grey({0, 10, 100, 200, 20, 30, 100, 200}), 4, 2, false, grey({15, 150})},
        {"a column", grey({40, 80, 120, 160}), 1, 4, false, grey({60, 140})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gl::next_mip_level(c.above, c.w, c.h, c.srgb), c.expected);
    }
}

TEST(MipLevels, AlphaIsAveragedLinearlyInSrgbTextures) {
    const Texels above = {255, 255, 255, 0, 255, 255, 255, 255, 255, 255, 255, 0, 255, 255, 255, 255};
    EXPECT_EQ(gl::next_mip_level(above, 2, 2, true), (Texels{255, 255, 255, 128}));
}

}  // namespace
}  // namespace dh::test
