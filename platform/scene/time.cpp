/*
 * Advances the real and game clocks by one frame; measured time is clamped to 0..max_delta_,
 * forced time is not, and holding stops only the game clock.
 */
#include "platform/scene/time.h"

#include <algorithm>

namespace dh {

void Time::advance(double real_seconds) {
    double real = forced_ ? *forced_ : std::min<double>(std::max(real_seconds, 0.0), max_delta_);
    std::int64_t real_ns = to_ns(real);
    std::int64_t scaled_ns = held_ ? 0 : scale_ == 1.0f ? real_ns : to_ns(real * scale_);
    real_ns_ += real_ns;
    clock_ns_ += scaled_ns;
    unscaled_delta_ = static_cast<float>(real);
    delta_ = static_cast<float>(static_cast<double>(scaled_ns) / 1e9);
    ++frame_;
}

}  // namespace dh
