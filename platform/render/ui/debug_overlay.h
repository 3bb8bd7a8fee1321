#pragma once
// Development aids: the debug overlay, a panel of named values grouped by category, and debug
// lines drawn into the 3D view. Both keep their data in every build; they are drawn only in
// development builds (Application::is_development), the panel until F3 hides it.

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/math.h"
#include "platform/render/ui/screen_rect.h"

namespace dh {

class DrawList;
class Font;
class World;

class DebugOverlay {
public:
    struct Entry {
        std::string title;
        std::string value;
    };
    struct Category {
        std::string name;
        std::vector<Entry> entries;
    };

    /// Creates or updates the entry `title` under `category`. Categories and entries keep the
    /// order in which they first appeared.
    void set(std::string_view category, std::string_view title, std::string_view value);
    /// Removes the entry `title` under `category`, if there is one; an emptied category goes.
    void remove(std::string_view category, std::string_view title);
    /// Removes the entry `title` from whichever category holds it.
    void remove(std::string_view title);
    void clear() { categories_.clear(); }

    /// The entry's value, or nullptr.
    const std::string* find(std::string_view category, std::string_view title) const;
    const std::vector<Category>& categories() const { return categories_; }

    bool visible() const { return visible_; }
    void set_visible(bool on) { visible_ = on; }
    /// The panel: a translucent box in the top-left corner, one header per category and one
    /// "title: value" line per entry.
    void draw(DrawList& out, Vec2 screen) const;

private:
    std::vector<Category> categories_;
    bool visible_ = true;
};

/// One line segment in world space.
struct DebugLine {
    Vec3 from{0}, to{0};
    Color color{1, 1, 1, 1};
    /// Unscaled time after which the line goes; a line of duration 0 is drawn in one frame.
    double until = 0;
};

/// The world's debug overlay (the UI module must be installed).
DebugOverlay& debug_overlay(World& world);
/// Draws a line in world space for `duration` seconds of real time (0: this frame only).
void debug_line(World& world, Vec3 from, Vec3 to, Color color = {1, 1, 1, 1}, float duration = 0);
/// The same from `origin` along `direction` (its length is the line's length).
void debug_ray(World& world, Vec3 origin, Vec3 direction, Color color = {1, 1, 1, 1}, float duration = 0);

}  // namespace dh
