#include "frontend/play_hints.h"

#include <algorithm>

#include "core/GameGlobals.h"

namespace dh::frontend {

void play_hints::on_first_frame() {
    start_ = time().time();
    Color c = hint->color();
    c.a = 0;
    hint->set_color(c);
}

void play_hints::on_frame() {
    if (done_) return;
    const Input& in = input();
    if (in.touch_count() > 0) device_ = Device::Touch;
    else if (in.any_key_down()) {
        bool pad_pressed = false;
        for (int i = 0; i < Input::kPadButtons; ++i) pad_pressed = pad_pressed || in.pad_down(i);
        device_ = pad_pressed ? Device::Pad : Device::Keyboard;
    }
    const double t = time().time() - start_ - delay;
    float alpha = 0;
    if (core::GameGlobals::flashlightActive || t > duration) done_ = true;
    else if (t >= 0) alpha = static_cast<float>(std::clamp(std::min(t * 2, duration - t), 0.0, 1.0));
    hint->set_text(device_ == Device::Touch ? touch : device_ == Device::Pad ? pad : keyboard);
    Color c = hint->color();
    c.a = alpha;
    hint->set_color(c);
}

}  // namespace dh::frontend
