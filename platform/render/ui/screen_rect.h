#pragma once
// Screen-space rectangles of the on-screen UI, in pixels from the top-left corner of the frame
// (x right, y down), and their placement by anchor and offset.

#include <utility>

#include "platform/base/math.h"
#include "platform/scene/fields.h"

namespace dh {

/// A rectangle in screen pixels: top-left corner and size.
struct ScreenRect {
    float x = 0, y = 0, width = 0, height = 0;

    /// The right and bottom edges and the centre.
    float right() const { return x + width; }
    float bottom() const { return y + height; }
    Vec2 centre() const { return {x + width * 0.5f, y + height * 0.5f}; }
    /// True when the point lies inside (left and top edges included, right and bottom not).
    bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

/// Where an element hangs on the screen. The element's own point of the same name sits on the
/// screen's point (a top-right element has its top-right corner at the screen's top-right
/// corner), moved by the offset. Stretch fills the screen, inset by the offset on every side.
/// LeftEye and RightEye centre the element on the centre of the screen's left or right half, each
/// eye's view in a side-by-side stereo frame, whatever the screen's aspect.
enum class Anchor { TopLeft, Top, TopRight, Left, Centre, Right, BottomLeft, Bottom, BottomRight, Stretch, LeftEye, RightEye };

template <>
struct EnumNames<Anchor> {
    static constexpr std::pair<Anchor, const char*> names[] = {
        {Anchor::TopLeft, "top_left"},       {Anchor::Top, "top"},       {Anchor::TopRight, "top_right"},
        {Anchor::Left, "left"},              {Anchor::Centre, "centre"}, {Anchor::Right, "right"},
        {Anchor::BottomLeft, "bottom_left"}, {Anchor::Bottom, "bottom"}, {Anchor::BottomRight, "bottom_right"},
        {Anchor::Stretch, "stretch"},        {Anchor::LeftEye, "left_eye"}, {Anchor::RightEye, "right_eye"}};
};

/// The anchor's point as fractions of the screen: (0, 0) top left, (1, 1) bottom right.
Vec2 anchor_point(Anchor anchor);

/// The rectangle of an element of `size` anchored on a screen of `screen` pixels; `offset` moves
/// it right and down (for Stretch it insets every side).
ScreenRect anchored_rect(Anchor anchor, Vec2 offset, Vec2 size, Vec2 screen);

/// The screen the UI is laid out on. Sizes and positions in scene data are pixels of a screen of
/// the reference resolution; on the real screen they scale by its height over the reference
/// height (by its width instead when the screen is narrower than the reference's aspect, so the
/// reference layout still fits), and anchors keep elements at the edges.
struct ScreenLayout {
    /// The screen in pixels.
    Vec2 screen{1280, 720};
    /// The resolution the layout is given for.
    Vec2 reference{1280, 720};

    /// Screen pixels per reference pixel.
    float scale() const;
    /// Where an element given in reference pixels lands, in screen pixels.
    ScreenRect place(Anchor anchor, Vec2 offset, Vec2 size) const;
};

/// Converts the input's pointer position (pixels from the bottom left, y up) to screen pixels.
inline Vec2 pointer_to_screen(Vec2 pointer, float screen_height) { return {pointer.x, screen_height - pointer.y}; }

}  // namespace dh
