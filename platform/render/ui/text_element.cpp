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
    return x < 0.25f ? TextAlign::Left : x > 0.75f ? TextAlign::Right : TextAlign::Centre;
}

std::shared_ptr<Font> TextElement::font_in_use() const { return font ? font : Font::default_font(); }

const FontFace& TextElement::face() const { return font_in_use()->face(static_cast<int>(std::lround(size))); }

ScreenRect TextElement::rect(Vec2 screen) const {
    const Vec2 extent = face().measure(text_);
    if (anchor == Anchor::Stretch) {
        // The block is centred in the inset screen.
        const ScreenRect area = anchored_rect(anchor, offset, extent, screen);
        return {std::floor(area.x + (area.width - extent.x) * 0.5f), std::floor(area.y + (area.height - extent.y) * 0.5f),
                extent.x, extent.y};
    }
    ScreenRect r = anchored_rect(anchor, offset, extent, screen);
    r.x = std::floor(r.x);
    r.y = std::floor(r.y);
    return r;
}

ScreenRect TextElement::rect() const {
    const Application& app = world().app();
    return rect({static_cast<float>(app.screen_width()), static_cast<float>(app.screen_height())});
}

void TextElement::draw(DrawList& out, Vec2 screen) const {
    if (text_.empty()) return;
    out.text(rect(screen), font_in_use(), face(), text_, color_, resolve_alignment(align, anchor));
}

void TextElement::on_enable() {
    if (UiSystem* ui = UiSystem::find(world())) ui->attach(*this);
}

void TextElement::on_disable() {
    if (UiSystem* ui = UiSystem::find(world())) ui->detach(*this);
}

}  // namespace dh
