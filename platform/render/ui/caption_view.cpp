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

void draw_captions(DrawList& out, const ScreenLayout& layout, const std::vector<Captions::Line>& lines) {
    if (lines.empty()) return;
    const float s = layout.scale();
    auto font = Font::default_font();
    const FontFace& face = font->face(static_cast<int>(std::lround(kSize * s)));
    float bottom = layout.screen.y - kBottom * s;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const std::string text = face.wrap(it->text, kMaxWidth * s);
        const Vec2 extent = face.measure(text);
        const float pad = std::round(kPad * s);
        ScreenRect band{std::floor((layout.screen.x - extent.x) * 0.5f) - pad, std::floor(bottom - extent.y - 2 * pad),
                        extent.x + 2 * pad, extent.y + 2 * pad};
        out.rect(band, Color{0, 0, 0, 0.65f});
        out.text({band.x + pad, band.y + pad, extent.x, extent.y}, font, face, text, Color{1, 1, 1, 1},
                 TextAlign::Centre);
        bottom = band.y - kGap * s;
    }
}

}  // namespace dh
