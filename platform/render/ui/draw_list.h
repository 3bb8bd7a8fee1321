#pragma once
// What the screen-space UI draws in one pass, as plain data: coloured rectangles, textured
// rectangles and runs of glyphs, in screen pixels (top-left origin), in drawing order. Built
// without GL; the painter turns it into GL draws when a renderer exists.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/render/ui/font.h"
#include "platform/render/ui/screen_rect.h"

namespace dh {

class Texture;

struct DrawItem {
    enum class Kind { Rect, Image, Text };
    Kind kind = Kind::Rect;
    /// The item's rectangle (for text, the block the glyphs were laid out in).
    ScreenRect rect;
    Color color{1, 1, 1, 1};
    /// Image: the texture and the part of it shown.
    std::shared_ptr<Texture> texture;
    Vec2 uv0{0, 0}, uv1{1, 1};
    /// Text: the face (owned by `font`), its glyphs and the string they spell.
    std::shared_ptr<Font> font;
    const FontFace* face = nullptr;
    std::vector<GlyphQuad> glyphs;
    std::string text;
    /// Drawing is limited to this rectangle when set.
    std::optional<ScreenRect> clip;
};

class DrawList {
public:
    /// A filled rectangle; fully transparent or empty ones are left out.
    void rect(const ScreenRect& r, Color c, std::optional<ScreenRect> clip = {});
    /// A rectangle outline `thickness` pixels wide, inside `r`.
    void frame(const ScreenRect& r, float thickness, Color c, std::optional<ScreenRect> clip = {});
    /// A texture stretched over the rectangle, tinted; without a texture a plain rectangle.
    void image(const ScreenRect& r, std::shared_ptr<Texture> texture, Color tint, std::optional<ScreenRect> clip = {});
    /// Text laid out with its top-left corner at the block's corner, lines aligned within
    /// `block_width` (negative: the text's measured width).
    void text(const ScreenRect& block, std::shared_ptr<Font> font, const FontFace& face, std::string text, Color c,
              TextAlign align = TextAlign::Left, std::optional<ScreenRect> clip = {}, float block_width = -1);

    /// The items in drawing order.
    const std::vector<DrawItem>& items() const { return items_; }
    bool empty() const { return items_.empty(); }
    void clear() { items_.clear(); }
    void append(const DrawList& other) { items_.insert(items_.end(), other.items_.begin(), other.items_.end()); }

private:
    std::vector<DrawItem> items_;
};

}  // namespace dh
