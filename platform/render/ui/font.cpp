/*
 * Turns TrueType bytes into glyph atlases and metrics, and uses those metrics to measure, wrap and
 * place text. A Font keeps the file's bytes and a map of faces by pixel size; a face is built on
 * first request, either by the caller or ahead of time by FaceMaker's worker. Text comes in as
 * UTF-8, is decoded to code points, and each one is looked up in the face's glyph table.
 * Measuring, wrapping and layout add up the same advances, so their widths agree. The atlas pixels
 * can be dropped and baked again without touching the metrics.
 */
#include "platform/render/ui/font.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include "platform/base/background.h"


namespace dh {

namespace {

// Numbering starts at 1, so the 0 a new FontFace carries means that it has no number yet.
std::atomic<std::uint64_t> g_face_ids{1};

/// Code point ranges baked into every face: ASCII, Latin-1 and Latin Extended-A, typographic
/// punctuation, the euro sign and the replacement character.
constexpr std::pair<char32_t, int> kRanges[] = {
    {0x20, 0x7F - 0x20}, {0xA0, 0x180 - 0xA0}, {0x2010, 0x2027 - 0x2010}, {0x20AC, 1}, {0xFFFD, 1}};

/// Renders the glyphs of `ranges` into a width x height atlas at the boxes `rects` were packed to
/// (the first `boxes` of them), filling the ranges' packed characters.
std::vector<std::uint8_t> render_atlas(const stbtt_fontinfo& info, std::vector<stbtt_pack_range>& ranges,
                                       std::vector<stbrp_rect> rects, int boxes, int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    stbtt_pack_context pc;
    // A negative `boxes` means that the glyph boxes were never gathered; the atlas then stays
    // blank.
    if (boxes >= 0 && stbtt_PackBegin(&pc, pixels.data(), width, height, 0, 1, nullptr)) {
        stbtt_PackSetSkipMissingCodepoints(&pc, 1);
        // Packing runs again in this context to place the boxes as the caller's trial did. `rects`
        // is a copy because rendering alters the boxes, and the caller needs them unchanged for a
        // later bake.
        stbtt_PackFontRangesPackRects(&pc, rects.data(), boxes);
        stbtt_PackFontRangesRenderIntoRects(&pc, &info, ranges.data(), static_cast<int>(ranges.size()), rects.data());
        stbtt_PackEnd(&pc);
    }
    return pixels;
}

std::vector<unsigned char> read_bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw AssetError(file + ": cannot be opened");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// stb_truetype keeps a pointer into the file's bytes inside `info`, so `bytes` must stay unchanged
// for as long as the font lives.
struct Font::Data {
    std::vector<unsigned char> bytes;
    stbtt_fontinfo info{};
    std::string file;
};

Font::Font() : data_(std::make_unique<Data>()) {}
Font::~Font() = default;

std::shared_ptr<Font> Font::from_file(const std::string& file) { return from_bytes(read_bytes(file), file); }

std::shared_ptr<Font> Font::from_bytes(std::vector<unsigned char> bytes, const std::string& label) {
    std::shared_ptr<Font> f(new Font());
    // The bytes move to their final place before stb_truetype is given their address.
    f->data_->bytes = std::move(bytes);
    f->data_->file = label;
    const unsigned char* b = f->data_->bytes.data();
    // The size test comes first because the calls after it read the file's header. Index 0 takes
    // the first font when the file is a collection.
    if (f->data_->bytes.size() < 12 || stbtt_GetFontOffsetForIndex(b, 0) < 0 ||
        !stbtt_InitFont(&f->data_->info, b, stbtt_GetFontOffsetForIndex(b, 0)))
        throw AssetError(label + ": not a TrueType font");
    return f;
}

std::shared_ptr<Font> Font::default_font() {
    static std::shared_ptr<Font> font;
    // After a failed load `font` is still empty, so the next call tries the file again.
    if (!font) {
        try {
            font = from_file(kDefaultFontFile);
        } catch (const AssetError& e) {
            throw AssetError(std::string(e.what()) + " (the default font; install fonts-dejavu-core)");
        }
        font->set_path("default");
    }
    return font;
}

std::uint64_t Font::faces_made() { return g_face_ids.load() - 1; }

bool Font::has_face(int pixel_size) const {
    std::lock_guard lock(faces_mutex_);
    // The same clamp as in face(): asking for 300 looks up the face of 256 that face(300) would
    // make.
    return faces_.count(std::clamp(pixel_size, 4, 256)) > 0;
}

// Looks the size up under the lock, builds a missing face without it, then locks again to store
// it, so slow rasterising does not hold up lookups of other sizes. The returned reference lasts as
// long as the font: faces sit behind unique_ptr and are not removed from the map.
const FontFace& Font::face(int pixel_size) const {
    pixel_size = std::clamp(pixel_size, 4, 256);
    {
        std::lock_guard lock(faces_mutex_);
        if (auto it = faces_.find(pixel_size); it != faces_.end()) return *it->second;
    }

    auto face = std::make_unique<FontFace>();
    face->size_ = pixel_size;
    const stbtt_fontinfo& info = data_->info;
    // The scale makes ascent to descent span `pixel_size`. With an ascent of 1900, a descent of
    // -500 and no gap in font units, size 24 gives a scale of 0.01, an ascent of 19 and a line
    // height of 24. Descent is negative, hence the subtraction below.
    const float scale = stbtt_ScaleForPixelHeight(&info, static_cast<float>(pixel_size));
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    face->ascent_ = std::round(ascent * scale);
    face->line_height_ = std::round((ascent - descent + gap) * scale);

    int total = 0;
    for (const auto& r : kRanges) total += r.second;
    // One array serves all ranges, each writing to its own slice: the ranges hold 95, 224, 23, 1
    // and 1 characters, so the slices start at 0, 95, 319, 342 and 343. The ranges point into it,
    // so it must not be resized.
    std::vector<stbtt_packedchar> packed(static_cast<std::size_t>(total));
    std::vector<stbtt_pack_range> ranges;
    int at = 0;
    for (const auto& [first, count] : kRanges) {
        stbtt_pack_range r{};
        r.font_size = static_cast<float>(pixel_size);
        r.first_unicode_codepoint_in_range = static_cast<int>(first);
        r.num_chars = count;
        r.chardata_for_range = packed.data() + at;
        ranges.push_back(r);
        at += count;
    }

    // The smallest atlas that holds every glyph, growing from 64 x 32 (doubling the height up to
    // the width, then the width): the glyph boxes are packed for each size tried, and the glyphs
    // rendered once, into the first atlas that holds them all.
    std::vector<stbrp_rect> rects(static_cast<std::size_t>(total));
    int width = 64, height = 32, boxes = -1;
    bool fits = false;
    for (;;) {
        stbtt_pack_context pc;
        if (!stbtt_PackBegin(&pc, nullptr, width, height, 0, 1, nullptr)) break;
        stbtt_PackSetSkipMissingCodepoints(&pc, 1);
        // The boxes depend on the pixel size and not on the atlas size, so they are gathered in
        // the first round only.
        if (boxes < 0)
            boxes = stbtt_PackFontRangesGatherRects(&pc, &info, ranges.data(), static_cast<int>(ranges.size()),
                                                    rects.data());
        stbtt_PackFontRangesPackRects(&pc, rects.data(), boxes);
        stbtt_PackEnd(&pc);
        fits = std::all_of(rects.begin(), rects.begin() + boxes, [](const stbrp_rect& r) { return r.was_packed != 0; });
        // Height is the last to grow (64 x 32, 64 x 64, 128 x 64, and so on), so a height of 4096
        // means that the width is there too.
        if (fits || height >= 4096) break;  // at the largest, keep what fitted; the rest shows as '?'
        if (height < width) height *= 2;
        else width *= 2;
    }
    // This also fills `packed` through the ranges' pointers, which the glyph table below is built
    // from.
    face->atlas_ = render_atlas(info, ranges, rects, boxes, width, height);
    face->atlas_w_ = width;
    face->atlas_h_ = height;
    // Packing and rendering are deterministic: the same boxes give the same pixels.
    face->bake_ = [this, ranges, rects = std::move(rects), boxes, width, height, total]() mutable {
        // The captured ranges still point into `packed`, which is gone once face() returns, so
        // they are aimed at a scratch array. Its metrics are thrown away, as glyphs_ already has
        // them.
        std::vector<stbtt_packedchar> scratch(static_cast<std::size_t>(total));
        int first = 0;
        for (stbtt_pack_range& r : ranges) {
            r.chardata_for_range = scratch.data() + first;
            first += r.num_chars;
        }
        return render_atlas(data_->info, ranges, rects, boxes, width, height);
    };

    at = 0;
    for (const auto& [first, count] : kRanges) {
        for (int i = 0; i < count; ++i) {
            const stbtt_packedchar& p = packed[static_cast<std::size_t>(at + i)];
            const char32_t cp = first + static_cast<char32_t>(i);
            // Glyph index 0 is the font's missing glyph. Such code points stay out of the table,
            // so that glyph() finds the fallback for them.
            if (stbtt_FindGlyphIndex(&info, static_cast<int>(cp)) == 0) continue;
            face->glyphs_[cp] = FontFace::Glyph{p.x0, p.y0, p.x1, p.y1, p.xoff, p.yoff, p.xoff2, p.yoff2, p.xadvance};
        }
        at += count;
    }
    // In a font without '?' the fallback stays all zeros: it draws nothing and takes no width.
    if (auto q = face->glyphs_.find(U'?'); q != face->glyphs_.end()) face->fallback_ = q->second;

    // Two threads that made the same face keep the first; only a kept face takes a number.
    std::lock_guard lock(faces_mutex_);
    auto [it, made] = faces_.emplace(pixel_size, std::move(face));
    // The number is set while the lock is held, before another thread can find the face in the
    // map.
    if (made) it->second->id_ = g_face_ids++;
    return *it->second;
}

FaceMaker::~FaceMaker() {
    std::unique_lock lock(mutex_);
    // With the queue empty the worker stops after the face it is making, so the wait below lasts
    // for one face at most.
    queue_.clear();
    idle_.wait(lock, [this] { return !running_; });
}

void FaceMaker::request(std::shared_ptr<const Font> font, int pixel_size) {
    if (!font || font->has_face(pixel_size)) return;
    std::lock_guard lock(mutex_);
    // The same face may be queued twice; the second turn finds it in the font's map and costs only
    // a lookup.
    queue_.emplace_back(std::move(font), pixel_size);
    if (running_) return;
    // The last worker has left its loop; replacing its future waits for it to return.
    try {
        // mutex_ is held here, so the new worker cannot see the queue or clear `running_` until
        // request() has set it and returned.
        worker_ = run_in_background([this] { drain(); });
        running_ = true;
    } catch (const std::system_error&) {
        queue_.clear();  // no thread to be had: the frame loop makes the faces as it draws them
    }
}

void FaceMaker::wait() {
    std::unique_lock lock(mutex_);
    // The wait is for the worker to go idle, so it returns at once when none is running.
    idle_.wait(lock, [this] { return !running_; });
}

void FaceMaker::drain() {
    for (;;) {
        std::pair<std::shared_ptr<const Font>, int> next;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                // Finding the queue empty and clearing `running_` happen under one lock. A request
                // therefore either adds its face before the check and is served, or comes after it
                // and starts a new worker.
                running_ = false;
                idle_.notify_all();
                return;
            }
            next = std::move(queue_.front());
            queue_.erase(queue_.begin());
        }
        try {
            // This runs without mutex_, so requests can be queued meanwhile. The result is ignored
            // because the font keeps the face, and `next` keeps the font alive.
            next.first->face(next.second);
        } catch (const std::exception&) {
            // Out of memory: the frame loop meets it again when it asks for the face.
        }
    }
}

const std::vector<std::uint8_t>& FontFace::atlas() const {
    if (atlas_.empty() && bake_) atlas_ = bake_();
    return atlas_;
}

const FontFace::Glyph& FontFace::glyph(char32_t cp) const {
    auto it = glyphs_.find(cp);
    return it != glyphs_.end() ? it->second : fallback_;
}

// Adds up advances per line and keeps the widest. With advances of 7 and a line height of 16,
// "ab\nc" measures 14 x 32; an empty text is 0 wide but still one line high.
Vec2 FontFace::measure(std::string_view utf8) const {
    float widest = 0, line = 0;
    int lines = 1;
    for (char32_t cp : decode_utf8(utf8)) {
        if (cp == U'\n') {
            widest = std::max(widest, line);
            line = 0;
            ++lines;
            continue;
        }
        line += glyph(cp).advance;
    }
    // The last line has no '\n' to close it, so it is compared here.
    widest = std::max(widest, line);
    return {std::ceil(widest), line_height_ * static_cast<float>(lines)};
}

std::vector<GlyphQuad> FontFace::layout(std::string_view utf8, Vec2 top_left, TextAlign align, float block_width) const {
    const std::u32string text = decode_utf8(utf8);
    if (block_width < 0) block_width = measure(utf8).x;
    std::vector<GlyphQuad> out;
    out.reserve(text.size());
    const float iw = 1.0f / static_cast<float>(atlas_w_), ih = 1.0f / static_cast<float>(atlas_h_);
    std::size_t start = 0;
    float baseline = top_left.y + ascent_;
    // `<=` lets the empty line after a final '\n' take its turn; `start` then passes the size and
    // ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find(U'\n', start);
        if (end == std::u32string::npos) end = text.size();
        float width = 0;
        for (std::size_t i = start; i < end; ++i) width += glyph(text[i]).advance;
        float pen = top_left.x;
        // The offset is rounded down to whole pixels: a line of 41 in a block of 100 starts at 29,
        // not 29.5.
        if (align == TextAlign::Centre) pen += std::floor((block_width - width) * 0.5f);
        else if (align == TextAlign::Right) pen += block_width - width;
        for (std::size_t i = start; i < end; ++i) {
            const Glyph& g = glyph(text[i]);
            // A glyph without pixels, such as a space, gets no quad but still moves the pen.
            if (g.ax1 > g.ax0) {
                // Quads are snapped to whole pixels, while the pen keeps its fraction so that
                // rounding errors do not add up along the line.
                const float x = std::floor(pen + g.xoff + 0.5f), y = std::floor(baseline + g.yoff + 0.5f);
                out.push_back(GlyphQuad{x, y, x + (g.xoff2 - g.xoff), y + (g.yoff2 - g.yoff), g.ax0 * iw, g.ay0 * ih,
                                        g.ax1 * iw, g.ay1 * ih});
            }
            pen += g.advance;
        }
        baseline += line_height_;
        start = end + 1;
    }
    return out;
}

// Copies the text run by run and breaks before a word that would overflow. With every character 10
// wide and a limit of 50, "aaa bbb" reaches 40 after the space; the next word would make it 70, so
// the space is dropped and the result is "aaa\nbbb".
std::string FontFace::wrap(std::string_view utf8, float width) const {
    const std::u32string text = decode_utf8(utf8);
    std::u32string out;
    out.reserve(text.size() + 8);
    float line = 0;            // width of the output line so far
    bool has_word = false;     // a word stands on the output line
    bool after_break = false;  // the line was started by a break put in here
    auto new_line = [&] {
        while (!out.empty() && out.back() == U' ') out.pop_back();
        out.push_back(U'\n');
        line = 0;
        has_word = false;
        after_break = true;
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == U'\n') {
            out.push_back(U'\n');
            line = 0;
            // Clearing `after_break` keeps spaces that follow an explicit '\n', so indentation
            // survives.
            has_word = after_break = false;
            ++i;
            continue;
        }
        // The next run of spaces, or of anything else (a word).
        const bool space = text[i] == U' ';
        std::size_t j = i;
        float w = 0;
        while (j < text.size() && text[j] != U'\n' && (text[j] == U' ') == space) w += glyph(text[j++]).advance;
        if (space) {
            if (!after_break) {
                out.append(text, i, j - i);
                line += w;
            }
        } else if (has_word && line + w > width) {
            // `i` has not moved, so the word is read again. new_line() cleared `has_word`, so it
            // cannot come back to this branch.
            new_line();
            continue;  // the same word starts the new line
        } else if (w <= width || has_word) {
            out.append(text, i, j - i);
            line += w;
            has_word = true;
            after_break = false;
        } else {
            // A word wider than a line: as many letters as fit per line, at least one.
            for (std::size_t k = i; k < j; ++k) {
                const float a = glyph(text[k]).advance;
                // At a limit of 25 and letters of 10, "abcd" becomes "ab\ncd". Testing `has_word`
                // puts a letter on each line even when the limit is narrower than the letter.
                if (has_word && line + a > width) new_line();
                out.push_back(text[k]);
                line += a;
                has_word = true;
                after_break = false;
            }
        }
        i = j;
    }
    return encode_utf8(out);
}

std::shared_ptr<Font> load_font(const nlohmann::json& value, AssetLibrary& assets) {
    if (!value.is_string()) throw AssetError("a font is a .ttf path or \"default\"");
    const std::string path = value.get<std::string>();
    if (path == "default") return Font::default_font();
    // System fonts are read straight from disk; other paths go through the asset library.
    if (path.starts_with("/usr/share/fonts/")) return Font::from_file(path);
    return Font::from_bytes(assets.read_bytes(path), path);
}

std::u32string decode_utf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the number of continuation bytes, or -1 when it cannot
        // start a sequence. The bytes E2 82 AC have 2: the lead keeps its low 4 bits, 2, and six
        // bits from each of the others make 0x20AC.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        // A sequence cut off by the end of the text is malformed too. Only one byte is skipped, so
        // decoding resumes at the very next one.
        if (extra < 0 || (extra > 0 && i + static_cast<std::size_t>(extra) >= s.size())) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((c >> 6) != 2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // The bytes after a broken lead are looked at again, so a valid character among them
            // is not lost.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string encode_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text) {
        // Surrogates and values above 0x10FFFF have no UTF-8 form. They are replaced before the
        // length is chosen, so they come out as the three bytes of U+FFFD.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // Two bytes carry 5 and 6 bits: 0xE9 becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace dh
