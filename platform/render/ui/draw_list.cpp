/*
 * Records drawing calls as self-contained items in a vector, whose order is the painting order.
 * Outlines and untextured images are reduced to plain rectangles, and text is laid out into glyph
 * quads when it is added.
 */
#include "platform/render/ui/draw_list.h"

namespace dh {

void DrawList::rect(const ScreenRect& r, Color c, std::optional<ScreenRect> clip) {
    if (c.a <= 0 || r.width <= 0 || r.height <= 0) return;
    DrawItem item;
    item.kind = DrawItem::Kind::Rect;
    item.rect = r;
    item.color = c;
    item.clip = clip;
    items_.push_back(std::move(item));
}

void DrawList::frame(const ScreenRect& r, float t, Color c, std::optional<ScreenRect> clip) {
    rect({r.x, r.y, r.width, t}, c, clip);
    rect({r.x, r.bottom() - t, r.width, t}, c, clip);
    // The side bars leave out the corners, which a translucent colour would otherwise darken
    // twice: a 100 x 50 frame of thickness 2 has sides of 2 x 46.
    rect({r.x, r.y + t, t, r.height - 2 * t}, c, clip);
    rect({r.right() - t, r.y + t, t, r.height - 2 * t}, c, clip);
}

void DrawList::image(const ScreenRect& r, std::shared_ptr<Texture> texture, Color tint, std::optional<ScreenRect> clip) {
    if (!texture) return rect(r, tint, clip);
    if (tint.a <= 0) return;
    DrawItem item;
    item.kind = DrawItem::Kind::Image;
    item.rect = r;
    item.color = tint;
    item.texture = std::move(texture);
    item.clip = clip;
    items_.push_back(std::move(item));
}

void DrawList::text(const ScreenRect& block, std::shared_ptr<Font> font, const FontFace& face, std::string text,
                    Color c, TextAlign align, std::optional<ScreenRect> clip, float block_width) {
    if (text.empty()) return;
    DrawItem item;
    item.kind = DrawItem::Kind::Text;
    item.rect = block;
    item.color = c;
    // The layout must read `text` before it is moved into the item below.
    item.glyphs = face.layout(text, {block.x, block.y}, align, block_width);
    item.font = std::move(font);
    // The pointer stays good because the item also holds the font that owns the face.
    item.face = &face;
    item.text = std::move(text);
    item.clip = clip;
    items_.push_back(std::move(item));
}

}  // namespace dh
