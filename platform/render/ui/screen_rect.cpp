/*
 * Turns an anchor, an offset and a size into a rectangle in screen pixels, with ScreenLayout
 * scaling reference pixels first.
 */
#include "platform/render/ui/screen_rect.h"

#include <algorithm>

namespace dh {

Vec2 anchor_point(Anchor anchor) {
    switch (anchor) {
        case Anchor::TopLeft: return {0, 0};
        case Anchor::Top: return {0.5f, 0};
        case Anchor::TopRight: return {1, 0};
        case Anchor::Left: return {0, 0.5f};
        case Anchor::Centre: return {0.5f, 0.5f};
        case Anchor::Right: return {1, 0.5f};
        case Anchor::BottomLeft: return {0, 1};
        case Anchor::Bottom: return {0.5f, 1};
        case Anchor::BottomRight: return {1, 1};
        case Anchor::Stretch: return {0, 0};
        case Anchor::LeftEye: return {0.25f, 0.5f};
        case Anchor::RightEye: return {0.75f, 0.5f};
    }
    return {0, 0};
}

ScreenRect anchored_rect(Anchor anchor, Vec2 offset, Vec2 size, Vec2 screen) {
    if (anchor == Anchor::Stretch)
        return {offset.x, offset.y, screen.x - 2 * offset.x, screen.y - 2 * offset.y};
    const Vec2 a = anchor_point(anchor);
    // Across, the element's centre goes on the eye point instead of its matching edge: 200 wide on
    // a 1280 screen, LeftEye gives 320 - 100 = 220.
    if (anchor == Anchor::LeftEye || anchor == Anchor::RightEye)
        return {a.x * screen.x - size.x * 0.5f + offset.x, a.y * (screen.y - size.y) + offset.y, size.x, size.y};
    // The fraction applies to the space left over: 200 wide at TopRight on 1280 with offset -10
    // gives 1080 - 10 = 1070.
    return {a.x * (screen.x - size.x) + offset.x, a.y * (screen.y - size.y) + offset.y, size.x, size.y};
}

float ScreenLayout::scale() const {
    if (reference.x <= 0 || reference.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
    // The smaller ratio wins so that both axes fit: 1280 by 720 on 1440 by 1080 gives min(1.5,
    // 1.125) = 1.125.
    return std::min(screen.y / reference.y, screen.x / reference.x);
}

ScreenRect ScreenLayout::place(Anchor anchor, Vec2 offset, Vec2 size) const {
    const float s = scale();
    return anchored_rect(anchor, offset * s, size * s, screen);
}

}  // namespace dh
