#include "platform/render/ui/caption_view.h"

#include <cmath>

#include "platform/render/ui/font.h"

namespace dh {

namespace {
constexpr float kSize = 26;      // reference pixels
constexpr float kPad = 8;        // around each line
constexpr float kGap = 4;        // between bands
constexpr float kBottom = 48;    // from the screen's bottom edge
constexpr float kMaxWidth = 1000;
}  // namespace

namespace {
/// One line on its dark band, centred across the screen, its band's bottom at `bottom`;
/// returns the band's top.
float draw_band(DrawList& out, const ScreenLayout& layout, const std::string& line, float bottom) {
    const float s = layout.scale();
    auto font = Font::default_font();
    const FontFace& face = font->face(static_cast<int>(std::lround(kSize * s)));
    const std::string text = face.wrap(line, kMaxWidth * s);
    const Vec2 extent = face.measure(text);
    const float pad = std::round(kPad * s);
    ScreenRect band{std::floor((layout.screen.x - extent.x) * 0.5f) - pad, std::floor(bottom - extent.y - 2 * pad),
                    extent.x + 2 * pad, extent.y + 2 * pad};
    out.rect(band, Color{0, 0, 0, 0.65f});
    out.text({band.x + pad, band.y + pad, extent.x, extent.y}, font, face, text, Color{1, 1, 1, 1}, TextAlign::Centre);
    return band.y;
}
}  // namespace

void draw_captions(DrawList& out, const ScreenLayout& layout, const std::vector<Captions::Line>& lines) {
    float bottom = layout.screen.y - kBottom * layout.scale();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        bottom = draw_band(out, layout, it->text, bottom) - kGap * layout.scale();
}

void draw_notice(DrawList& out, const ScreenLayout& layout, const std::string& text) {
    if (!text.empty()) draw_band(out, layout, text, std::floor(layout.screen.y * 0.5f));
}

}  // namespace dh
