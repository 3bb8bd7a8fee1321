/*
 * Keeps debug values as text in categories that are searched from the front, and lays them out
 * afresh at every draw as one rectangle with a text run per line. A category exists only while it
 * has entries: setting a value adds a missing one, and removal drops an emptied one. World-space
 * lines take another path: a ray becomes a line, and a line goes to the world's UiSystem with its
 * end time.
 */
#include "platform/render/ui/debug_overlay.h"

#include <algorithm>

#include "platform/render/ui/draw_list.h"
#include "platform/render/ui/font.h"
#include "platform/render/ui/ui_system.h"
#include "platform/scene/world.h"

namespace dh {

void DebugOverlay::set(std::string_view category, std::string_view title, std::string_view value) {
    auto cat = std::find_if(categories_.begin(), categories_.end(), [&](const Category& c) { return c.name == category; });
    // The insert may move the vector's elements, so `cat` takes the iterator it returns.
    if (cat == categories_.end()) cat = categories_.insert(categories_.end(), Category{std::string(category), {}});
    auto e = std::find_if(cat->entries.begin(), cat->entries.end(), [&](const Entry& x) { return x.title == title; });
    if (e == cat->entries.end()) cat->entries.push_back(Entry{std::string(title), std::string(value)});
    else e->value = value;
}

void DebugOverlay::remove(std::string_view category, std::string_view title) {
    auto cat = std::find_if(categories_.begin(), categories_.end(), [&](const Category& c) { return c.name == category; });
    if (cat == categories_.end()) return;
    std::erase_if(cat->entries, [&](const Entry& x) { return x.title == title; });
    if (cat->entries.empty()) categories_.erase(cat);
}

void DebugOverlay::remove(std::string_view title) {
    for (Category& c : categories_) std::erase_if(c.entries, [&](const Entry& x) { return x.title == title; });
    // Emptied categories go in a second pass, since erasing them inside the loop above would
    // invalidate its iterator.
    std::erase_if(categories_, [](const Category& c) { return c.entries.empty(); });
}

// The pointer leads into the stored entry, so adding or removing entries or categories can leave
// it dangling.
const std::string* DebugOverlay::find(std::string_view category, std::string_view title) const {
    for (const Category& c : categories_) {
        if (c.name != category) continue;
        for (const Entry& e : c.entries)
            if (e.title == title) return &e.value;
    }
    return nullptr;
}

void DebugOverlay::draw(DrawList& out, Vec2 screen) const {
    if (!visible_ || categories_.empty()) return;
    std::shared_ptr<Font> font = Font::default_font();
    const FontFace& face = font->face(13);
    const float pad = 6, indent = 10, line = face.line_height();
    // The lines are gathered first because the panel's size depends on all of them, and its
    // rectangle must precede the text to lie beneath it.
    std::vector<std::pair<std::string, bool>> lines;  // text, header
    for (const Category& c : categories_) {
        lines.emplace_back(c.name, true);
        for (const Entry& e : c.entries) lines.emplace_back(e.title + ": " + e.value, false);
    }
    float width = 0;
    for (const auto& [text, header] : lines) width = std::max(width, face.measure(text).x + (header ? 0 : indent));
    // Three lines of 15 pixels with a widest of 100 give a panel of 112 x 57. On a narrow screen
    // the width stops 8 pixels short of the right edge, and the clip below cuts longer lines.
    const ScreenRect panel{8, 8, std::min(width + 2 * pad, screen.x - 16), line * static_cast<float>(lines.size()) + 2 * pad};
    out.rect(panel, {0, 0, 0, 0.6f});
    float y = panel.y + pad;
    for (const auto& [text, header] : lines) {
        const float x = panel.x + pad + (header ? 0 : indent);
        out.text({x, y, face.measure(text).x, line}, font, face, text, header ? Color{1, 0.8f, 0.3f, 1} : Color{1, 1, 1, 1},
                 TextAlign::Left, panel);
        y += line;
    }
}

DebugOverlay& debug_overlay(World& world) { return UiSystem::of(world).debug_overlay(); }

void debug_line(World& world, Vec3 from, Vec3 to, Color color, float duration) {
    // A negative duration counts as 0, so the line's end time is never before the present.
    UiSystem::of(world).add_debug_line(DebugLine{from, to, color, world.time().real_time() + std::max(0.0f, duration)});
}

void debug_ray(World& world, Vec3 origin, Vec3 direction, Color color, float duration) {
    debug_line(world, origin, origin + direction, color, duration);
}

}  // namespace dh
