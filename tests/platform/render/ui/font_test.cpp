#include "platform/render/ui/font.h"
#include "tests/support/test_world.h"

#include <algorithm>
#include <fstream>
#include <tuple>
#include <vector>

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

namespace dh::test {
namespace {

std::shared_ptr<Font> fresh_default_font() { return Font::from_file(kDefaultFontFile); }

void expect_same_face(const FontFace& a, const FontFace& b) {
    EXPECT_EQ(a.pixel_size(), b.pixel_size());
    EXPECT_EQ(a.ascent(), b.ascent());
    EXPECT_EQ(a.line_height(), b.line_height());
    EXPECT_EQ(a.atlas_width(), b.atlas_width());
    EXPECT_EQ(a.atlas_height(), b.atlas_height());
    EXPECT_TRUE(a.atlas() == b.atlas()) << "the glyph atlases differ";
    for (char32_t cp : U"Az?\u00F1\u2026") {
        const FontFace::Glyph &ga = a.glyph(cp), &gb = b.glyph(cp);
        EXPECT_EQ(std::tie(ga.ax0, ga.ay0, ga.ax1, ga.ay1), std::tie(gb.ax0, gb.ay0, gb.ax1, gb.ay1));
        EXPECT_EQ(ga.advance, gb.advance);
    }
}

TEST(Fonts, EveryGlyphHasABoxOfItsOwnInASnugAtlas) {
    auto font = fresh_default_font();
    for (int size : {9, 14, 26, 61, 120, 256}) {
        const FontFace& f = font->face(size);
        const FontFace::Glyph q = f.glyph(U'?');
        std::vector<FontFace::Glyph> boxes;
        double area = 0;
        for (char32_t cp = 0x20; cp < 0x180; ++cp) {
            const FontFace::Glyph& g = f.glyph(cp);
            if (cp != U'?' && g.ax0 == q.ax0 && g.ay0 == q.ay0) continue;  // not in the font: drawn as '?'
            if (g.ax1 <= g.ax0) continue;                      // nothing to draw (a space)
            EXPECT_LE(g.ax1, f.atlas_width()) << size;
            EXPECT_LE(g.ay1, f.atlas_height()) << size;
            for (const FontFace::Glyph& o : boxes)
                EXPECT_TRUE(g.ax1 <= o.ax0 || o.ax1 <= g.ax0 || g.ay1 <= o.ay0 || o.ay1 <= g.ay0)
                    << "glyph U+" << std::hex << static_cast<int>(cp) << " overlaps another at " << std::dec << size;
            boxes.push_back(g);
            area += (g.ax1 - g.ax0 + 1.0) * (g.ay1 - g.ay0 + 1.0);
        }
        ASSERT_GT(boxes.size(), 150u) << size;
        // Not the atlas of an estimate four times too large (120 pixels once took 4096 x 2048).
        EXPECT_LT(static_cast<double>(f.atlas_width()) * f.atlas_height(), 3 * area) << size;
    }
}

TEST(FaceMaker, MakesEachAskedFaceOnceAsTheFrameLoopWouldMakeIt) {
    auto ahead = fresh_default_font();
    const std::uint64_t before = Font::faces_made();
    {
        FaceMaker maker;
        // Twice the same size, and sizes outside 4..256 that clamp to the same faces.
        for (int size : {40, 12, 40, 300, 256, 2, 4}) maker.request(ahead, size);
        maker.wait();
        for (int size : {40, 12, 256, 4}) EXPECT_TRUE(ahead->has_face(size)) << size;
        EXPECT_EQ(Font::faces_made() - before, 4u);
        maker.request(ahead, 12);  // made already: nothing queued
        maker.wait();
        EXPECT_EQ(Font::faces_made() - before, 4u);
    }
    // The face is the one the frame loop finds, and the same, glyph for glyph, as one made there.
    const FontFace& made = ahead->face(40);
    EXPECT_EQ(Font::faces_made() - before, 4u);
    expect_same_face(made, fresh_default_font()->face(40));
}

TEST(FaceMaker, AFaceAskedForMeanwhileOnTheFrameLoopIsKeptOnce) {
    auto font = fresh_default_font();
    const std::uint64_t before = Font::faces_made();
    FaceMaker maker;
    for (int size : {96, 20, 30}) maker.request(font, size);
    // Whichever thread makes them, each size has one face, and the frame loop's reference lasts.
    const FontFace& twenty = font->face(20);
    const FontFace& ninety_six = font->face(96);
    maker.wait();
    EXPECT_EQ(&twenty, &font->face(20));
    EXPECT_EQ(&ninety_six, &font->face(96));
    EXPECT_EQ(Font::faces_made() - before, 3u);
}

TEST(FaceMaker, GoingAwayDropsWhatHasNotStarted) {
    auto font = fresh_default_font();
    {
        FaceMaker maker;
        for (int size = 100; size < 140; ++size) maker.request(font, size);
    }  // waits only for the face under way
    int made = 0;
    for (int size = 100; size < 140; ++size) made += font->has_face(size);
    EXPECT_LT(made, 40);
}

}  // namespace
}  // namespace dh::test
