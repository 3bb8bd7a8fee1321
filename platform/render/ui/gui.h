#pragma once
// The immediate-mode GUI of the GUI pass. Behaviours call it from on_gui; the calls of one pass
// are collected, laid out when the pass ends and drawn over the frame.
//
// Layout: an area is a rectangle in screen pixels (inside an enclosing area, relative to it)
// whose contents stack top to bottom. A horizontal group places its contents left to right and
// takes the full width of a vertical parent; a vertical group stacks top to bottom and takes
// the full height of a horizontal parent. Boxes and labels take the size of their text plus
// padding; neighbours are kept apart by the larger of their margins, and the first and last
// element keep their margin from the group's edges. Flexible spaces share what is left along
// their group equally (nothing when the contents overflow), so a row of boxes between two
// flexible spaces is centred. Calls outside any area lay out on the whole screen.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/math.h"
#include "platform/render/ui/font.h"
#include "platform/render/ui/screen_rect.h"

namespace dh {

class DrawList;
class World;

class Gui {
public:
    struct Style {
        int font_size = 14;
        /// Space between a box's edge and its text.
        float padding_x = 6, padding_y = 3;
        /// Kept around boxes and labels.
        float margin = 4;
        Color box_color{0.1f, 0.1f, 0.1f, 0.75f};
        Color text_color{1, 1, 1, 1};
    };

    /// One laid-out element.
    struct Item {
        enum class Kind { Box, Label };
        Kind kind;
        ScreenRect rect;
        std::string text;
        /// The area the element is clipped to.
        ScreenRect clip;
    };

    Gui();

    /// Opens an area at a rectangle in screen pixels (inside an area: relative to it).
    void begin_area(const ScreenRect& rect);
    void end_area();
    /// Groups laying out their contents left to right, or top to bottom.
    void begin_horizontal();
    void end_horizontal();
    void begin_vertical();
    void end_vertical();
    /// Takes an equal share of the free space along its group.
    void flexible_space();
    /// A fixed gap along the group.
    void space(float pixels);
    /// Text on a translucent box, centred in it.
    void box(std::string_view text);
    /// Text without a background.
    void label(std::string_view text);
    /// Not laid out: at a rectangle of the enclosing area.
    void box(const ScreenRect& rect, std::string_view text);
    void label(const ScreenRect& rect, std::string_view text);

    /// Sizes and colours of the elements.
    Style& style() { return style_; }
    /// The font of the GUI; the default font unless set.
    void set_font(std::shared_ptr<Font> font) { font_ = std::move(font); }

    /// Starts collecting a pass on a screen of `screen` pixels.
    void begin_pass(Vec2 screen);
    /// Ends the pass and lays it out. Returns the misuses found (an end without its begin, groups
    /// left open), which the pass repairs.
    std::vector<std::string> end_pass();
    bool in_pass() const { return in_pass_; }
    /// The elements of the last finished pass, in call order.
    const std::vector<Item>& items() const { return items_; }
    /// Adds the last pass's drawing.
    void draw(DrawList& out) const;

private:
    enum class Kind { Area, Horizontal, Vertical, Flexible, Space, Box, Label, Absolute };
    struct Node {
        Kind kind = Kind::Box;
        int parent = -1;
        std::vector<int> children;
        ScreenRect rect;  // areas and absolute elements: as given, resolved to the screen
        float pixels = 0;  // spaces
        std::string text;
        Item::Kind item_kind = Item::Kind::Box;
        int item = -1;  // index into items_
        Vec2 natural{0};
    };

    int add(Kind kind);
    void open(Kind kind);
    void close(Kind kind, const char* what);
    const FontFace& face() const;
    Vec2 natural(int n);
    float margin(int n) const;
    bool stretches(int n, bool horizontal) const;
    void place(int n, const ScreenRect& r, const ScreenRect& clip);
    int current_area() const;

    Style style_;
    std::shared_ptr<Font> font_;
    bool in_pass_ = false;
    Vec2 screen_{0};
    std::vector<Node> nodes_;
    std::vector<int> stack_;
    std::vector<Item> items_;
    std::vector<std::string> problems_;
};

/// The world's GUI (the UI module must be installed).
Gui& gui(World& world);

}  // namespace dh
