#pragma once
// Fonts for on-screen text: a TrueType file rasterised by stb_truetype into one glyph atlas per
// pixel size. Measuring and laying out text needs no GL, so UI layout works in headless runs.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/math.h"
#include "platform/scene/assets.h"

namespace dh {

/// The font used when an element names none (package fonts-dejavu-core).
inline constexpr const char* kDefaultFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// Horizontal alignment of the lines of a text block.
enum class TextAlign { Left, Centre, Right };

/// One glyph of laid-out text: where it goes on the screen and where it sits in the atlas.
struct GlyphQuad {
    /// Screen pixels, top-left origin.
    float x0, y0, x1, y1;
    /// Atlas coordinates, 0..1.
    float u0, v0, u1, v1;
};

/// A font rasterised at one pixel size.
class FontFace {
public:
    struct Glyph {
        std::uint16_t ax0, ay0, ax1, ay1;  // atlas rectangle
        float xoff, yoff, xoff2, yoff2;    // quad relative to the pen on the baseline
        float advance;
    };

    /// Pixel height the face was made for (ascent to descent).
    int pixel_size() const { return size_; }
    /// Baseline below the top of a line, and the distance between baselines, in pixels.
    float ascent() const { return ascent_; }
    float line_height() const { return line_height_; }
    /// Glyph atlas: one coverage byte per pixel, top row first; rasterised again, the same, when
    /// it was let go.
    int atlas_width() const { return atlas_w_; }
    int atlas_height() const { return atlas_h_; }
    const std::vector<std::uint8_t>& atlas() const;
    /// Lets the atlas's pixels go (once the GPU holds a copy); the glyphs and metrics stay.
    void release_atlas() const { std::vector<std::uint8_t>().swap(atlas_); }
    /// A unique number per face, for GPU caches.
    std::uint64_t id() const { return id_; }

    /// The glyph of a code point; code points the face lacks map to '?'.
    const Glyph& glyph(char32_t cp) const;
    /// Width and height of a block of UTF-8 text ('\n' starts a line).
    Vec2 measure(std::string_view utf8) const;
    /// Glyph quads of the block with its top-left corner at `top_left`, lines aligned within the
    /// block's width (`block_width`, or the measured width when it is negative).
    std::vector<GlyphQuad> layout(std::string_view utf8, Vec2 top_left, TextAlign align = TextAlign::Left,
                                  float block_width = -1) const;
    /// The text with line breaks put in so that no line is wider than `width` pixels. Lines break
    /// at spaces, which the break replaces; a word wider than a line is split between letters.
    /// Explicit '\n' stay.
    std::string wrap(std::string_view utf8, float width) const;

private:
    friend class Font;
    int size_ = 0;
    float ascent_ = 0, line_height_ = 0;
    int atlas_w_ = 0, atlas_h_ = 0;
    mutable std::vector<std::uint8_t> atlas_;
    std::function<std::vector<std::uint8_t>()> bake_;  // the atlas's pixels, made again
    std::unordered_map<char32_t, Glyph> glyphs_;
    Glyph fallback_{};
    std::uint64_t id_ = 0;
};

/// A TrueType font, loaded by path.
class Font : public Asset {
public:
    static constexpr const char* kAssetKind = "font";

    /// Reads a TrueType file; throws AssetError naming the file when it cannot be used.
    static std::shared_ptr<Font> from_file(const std::string& file);
    /// A font from the bytes of a TrueType file; `label` names it in errors.
    static std::shared_ptr<Font> from_bytes(std::vector<unsigned char> bytes, const std::string& label);
    /// The shared default font; throws AssetError when its file is missing.
    static std::shared_ptr<Font> default_font();

    ~Font() override;
    /// The face at a pixel size (clamped to 4..256), made on first use. Safe to call from a
    /// worker thread beside the frame loop.
    const FontFace& face(int pixel_size) const;
    /// True when the face at a pixel size is made already.
    bool has_face(int pixel_size) const;
    /// Faces made by every font of the process so far.
    static std::uint64_t faces_made();

private:
    struct Data;
    Font();
    std::unique_ptr<Data> data_;
    mutable std::mutex faces_mutex_;  // guards faces_; a face is made outside it
    mutable std::map<int, std::unique_ptr<FontFace>> faces_;
};

/// Makes font faces on a worker thread ahead of their first use (the texts of a scene that has
/// just come in, while the frame loop compiles its draws), so that the frame that first shows a
/// text finds its glyphs made. A face asked for meanwhile is made by whichever comes first.
class FaceMaker {
public:
    FaceMaker() = default;
    FaceMaker(const FaceMaker&) = delete;
    FaceMaker& operator=(const FaceMaker&) = delete;
    /// Drops the faces not started and waits for the one under way.
    ~FaceMaker();

    /// Queues the face unless the font has it already; starts the worker when it is idle.
    void request(std::shared_ptr<const Font> font, int pixel_size);
    /// Waits until every queued face is made.
    void wait();

private:
    void drain();

    std::mutex mutex_;
    std::condition_variable idle_;
    std::vector<std::pair<std::shared_ptr<const Font>, int>> queue_;
    bool running_ = false;
    std::future<void> worker_;  // last: destroyed first, it waits for the worker's return
};

/// The asset loader: a .ttf asset path, a system font under /usr/share/fonts/, or "default".
std::shared_ptr<Font> load_font(const nlohmann::json& value, AssetLibrary& assets);

/// Decodes UTF-8; malformed bytes come out as U+FFFD.
std::u32string decode_utf8(std::string_view text);
/// Encodes code points as UTF-8.
std::string encode_utf8(std::u32string_view text);

}  // namespace dh
