#pragma once
// The loading texts' pulse: the colour kept, the alpha the ping-pong of the game clock over a
// length of 1 (in over one second, out over the next).

#include <cmath>

#include "platform/render/ui/text_element.h"

namespace dh::frontend {

/// 1 − |(t mod 2) − 1| for a game clock t in seconds.
inline float loading_alpha(double t) { return static_cast<float>(1.0 - std::abs(std::fmod(t, 2.0) - 1.0)); }

inline void pulse_loading_text(TextElement& text, double t) {
    Color c = text.color();
    c.a = loading_alpha(t);
    text.set_color(c);
}

}  // namespace dh::frontend
