#include "frontend/play_hints.h"

#include <algorithm>

#include "core/GameGlobals.h"
#include "platform/render/vr/stereo_viewer.h"

namespace dh::frontend {

void play_hints::show(TextElement& text, const std::string& words, float alpha) {
    text.set_text(words);
    Color c = text.color();
    c.a = alpha;
    text.set_color(c);
}

void play_hints::on_first_frame() {
    start_ = time().time();
    for (const auto& e : eyes)
        if (e) show(*e, e->text(), 0);
    show(*hint, hint->text(), 0);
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
    if (core::GameGlobals::of(world()).flashlightActive || t > duration) done_ = true;
    else if (t >= 0) alpha = static_cast<float>(std::clamp(std::min(t * 2, duration - t), 0.0, 1.0));
    const std::string& words = device_ == Device::Touch ? touch : device_ == Device::Pad ? pad : keyboard;
    // The pause prompt dims the scene; the hint waits behind it rather than shine through.
    if (core::GameGlobals::of(world()).mainGameState == core::MainGameState::PAUSE) alpha = 0;
    const bool stereo = !eyes.empty() && StereoViewer::active(world()) != nullptr;
    for (const auto& e : eyes)
        if (e) show(*e, words, stereo ? alpha : 0);
    show(*hint, words, stereo ? 0 : alpha);
}

}  // namespace dh::frontend
