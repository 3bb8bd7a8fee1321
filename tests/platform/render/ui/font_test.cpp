#include "platform/render/ui/font.h"
#include "tests/support/test_world.h"

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

namespace dh::test {
namespace {

TEST(Utf8, DecodesValidTextAndReplacesBrokenBytes) {
    EXPECT_EQ(decode_utf8("a\xC3\xB1" "b"), U"a\u00F1b");               // ñ
    EXPECT_EQ(decode_utf8("45\xC2\xB0"), U"45\u00B0");                  // the degree sign
    EXPECT_EQ(decode_utf8("\xE2\x80\xA6"), U"\u2026");                  // ellipsis
    EXPECT_EQ(decode_utf8("\xF0\x9F\x98\x80"), U"\U0001F600");
    EXPECT_EQ(decode_utf8("x\xC3"), U"x\uFFFD");                        // cut short
    EXPECT_EQ(decode_utf8("\xC3(z"), U"\uFFFD(z");                      // bad continuation
    EXPECT_EQ(decode_utf8("\xFF"), U"\uFFFD");
}

TEST(Fonts, FaceMeasuresLinesAndLaysOutOnTheBaseline) {
    const FontFace& f = Font::default_font()->face(20);
    EXPECT_EQ(&f, &Font::default_font()->face(20));  // made once per size
    EXPECT_GE(f.line_height(), 20);  // ascent to descent is the pixel size; the gap adds
    EXPECT_GT(f.ascent(), 10);
    const Vec2 one = f.measure("Loading");
    const Vec2 two = f.measure("Loading\nLoading...");
    EXPECT_EQ(one.y, f.line_height());
    EXPECT_EQ(two.y, 2 * f.line_height());
    EXPECT_GT(two.x, one.x);
    EXPECT_EQ(f.measure("").x, 0);

    // Centred lines: the short line starts further right; all glyphs of a line share a baseline.
    const auto quads = f.layout("ii\niiii", {100, 50}, TextAlign::Centre);
    ASSERT_EQ(quads.size(), 6u);
    EXPECT_GT(quads[0].x0, quads[2].x0);
    EXPECT_EQ(quads[0].y1, quads[1].y1);
    EXPECT_GT(quads[2].y0, quads[0].y1 - 1);
    EXPECT_GE(quads[2].x0, 100);
}

TEST(Fonts, AnAtlasLetGoIsRasterisedAgainTheSame) {
    // The GPU keeps its copy; the face makes the pixels again when an upload needs them.
    for (int size : {12, 120}) {
        const FontFace& f = Font::default_font()->face(size);
        const std::vector<std::uint8_t> first = f.atlas();
        ASSERT_EQ(first.size(), static_cast<std::size_t>(f.atlas_width()) * f.atlas_height());
        EXPECT_GT(std::count_if(first.begin(), first.end(), [](std::uint8_t v) { return v > 0; }), 100);
        f.release_atlas();
        EXPECT_EQ(f.atlas(), first) << size << " px";
        EXPECT_EQ(f.measure("DREADHOUSE").x, Font::default_font()->face(size).measure("DREADHOUSE").x);
    }
}

TEST(Fonts, MissingGlyphsShowAsQuestionMarks) {
    const FontFace& f = Font::default_font()->face(16);
    EXPECT_EQ(f.glyph(U'\u4E00').advance, f.glyph(U'?').advance);
    EXPECT_GT(f.glyph(U'\u00F1').advance, 0);  // Latin-1 is baked in
    EXPECT_NE(f.glyph(U'\u00B0').ax1, f.glyph(U'?').ax1);
}

TEST(Fonts, LoaderNamesTheFileItCannotUse) {
    TempDir dir;
    AssetLibrary assets(dir.path());
    assets.register_loader<Font>(&load_font);
    { std::ofstream(dir / "broken.ttf") << "not a font at all"; }
    try {
        assets.load<Font>("broken.ttf");
        FAIL();
    } catch (const AssetError& e) {
        EXPECT_EQ(std::string(e.what()), "broken.ttf: not a TrueType font");
    }
    try {
        assets.load<Font>("gone.ttf");
        FAIL();
    } catch (const AssetError& e) {
        EXPECT_EQ(std::string(e.what()), "gone.ttf: no such file (looked for " + (dir / "assets/gone.ttf").string() + ")");
    }
    EXPECT_EQ(assets.load<Font>("default"), Font::default_font());
    EXPECT_NO_THROW(assets.load<Font>("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
}

}  // namespace
}  // namespace dh::test
