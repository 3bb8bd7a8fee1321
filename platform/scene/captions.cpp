/*
 * Keeps caption lines in the order they first appeared, each with the game time at which it ends;
 * showing a caption drops ended lines, and reading filters by the clock without changing anything.
 */
#include "platform/scene/captions.h"

#include <algorithm>
#include <memory>

#include "platform/scene/world.h"

namespace dh {

Captions& Captions::of(World& world) {
    if (auto* c = world.subsystem<Captions>()) return *c;
    auto owned = std::make_unique<Captions>();
    Captions& c = *owned;
    world.add_subsystem(std::move(owned));
    return c;
}

void Captions::show(const std::string& text, double now, double seconds) {
    if (text.empty()) return;
    std::erase_if(lines_, [now](const Line& l) { return l.until <= now; });
    const double until = now + std::max(seconds, kMinSeconds);
    for (Line& l : lines_)
        if (l.text == text) {
            // A short repeat must not cut a long caption: a line up until 14 and shown again at 11
            // for 1 second stays until 14, not 12.5.
            l.until = std::max(l.until, until);
            return;
        }
    lines_.push_back({text, until});
}

std::vector<Captions::Line> Captions::lines(double now) const {
    std::vector<Line> out;
    if (!enabled_) return out;
    for (const Line& l : lines_)
        if (l.until > now) out.push_back(l);
    return out;
}

}  // namespace dh
