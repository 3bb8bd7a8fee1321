/*
 * Measures, places and draws a block of text. Every size goes through the layout's scale before a
 * font face is chosen, and rect and draw both use the same face and the same wrapped text, so the
 * block that is hit-tested matches the one that is drawn. Nothing is cached here: each call wraps
 * and measures again.
 */
#include "platform/render/ui/text_element.h"

#include <cmath>

#include "platform/render/ui/draw_list.h"
#include "platform/render/ui/ui_system.h"
#include "platform/scene/world.h"

namespace dh {

TextAlign resolve_alignment(TextAlignment a, Anchor anchor) {
    switch (a) {
        case TextAlignment::Left: return TextAlign::Left;
        case TextAlignment::Centre: return TextAlign::Centre;
        case TextAlignment::Right: return TextAlign::Right;
        case TextAlignment::Auto: break;
    }
    const float x = anchor_point(anchor).x;
    // The bounds are strict, so LeftEye at 0.25 and RightEye at 0.75 come out centred. Stretch has
    // its point at 0 and so gives Left.
    return x < 0.25f ? TextAlign::Left : x > 0.75f ? TextAlign::Right : TextAlign::Centre;
}

std::shared_ptr<Font> TextElement::font_in_use() const { return font ? font : Font::default_font(); }

const FontFace& TextElement::face(const ScreenLayout& layout) const {
    return font_in_use()->face(static_cast<int>(std::lround(size * layout.scale())));
}

const FontFace& TextElement::face() const { return face(screen_layout(world())); }

std::string TextElement::wrapped_text(const ScreenLayout& layout) const {
    if (width <= 0) return text_;
    return face(layout).wrap(text_, width * layout.scale());
}

ScreenRect TextElement::rect(const ScreenLayout& layout) const {
    Vec2 extent = face(layout).measure(wrapped_text(layout));
    // A set width replaces the measured one, so short lines still align within the full block: 300
    // at scale 1.5 makes it 450 pixels wide.
    if (width > 0) extent.x = std::round(width * layout.scale());
    const float s = layout.scale();
    if (anchor == Anchor::Stretch) {
        // The block is centred in the inset screen.
        const ScreenRect area = anchored_rect(anchor, offset * s, extent, layout.screen);
        return {std::floor(area.x + (area.width - extent.x) * 0.5f), std::floor(area.y + (area.height - extent.y) * 0.5f),
                extent.x, extent.y};
    }
    ScreenRect r = anchored_rect(anchor, offset * s, extent, layout.screen);
    // Whole pixels for the corner, as in the stretched case above.
    r.x = std::floor(r.x);
    r.y = std::floor(r.y);
    return r;
}

ScreenRect TextElement::rect() const { return rect(screen_layout(world())); }

void TextElement::draw(DrawList& out, const ScreenLayout& layout) const {
    // Only empty text stops here; a fully transparent colour is still passed on to the draw list.
    if (text_.empty()) return;
    const ScreenRect r = rect(layout);
    out.text(r, font_in_use(), face(layout), wrapped_text(layout), color_, resolve_alignment(align, anchor), {}, r.width);
}

void TextElement::on_enable() {
    if (UiSystem* ui = UiSystem::find(world())) ui->attach(*this);
}

void TextElement::on_disable() {
    if (UiSystem* ui = UiSystem::find(world())) ui->detach(*this);
}

}  // namespace dh
