#pragma once
// The first hint of a play scene: a short while after the scene starts it tells how to switch
// the flashlight on, in the words of the input in use (keyboard, controller or touch), fades it
// out after a few seconds and takes it away as soon as the flashlight is on. While a phone-VR view
// is live it shows once in each eye instead of once across the frame; it is hidden while paused.

#include <string>

#include "platform/render/ui/text_element.h"
#include "platform/scene/behaviour.h"

namespace dh::frontend {

class play_hints : public Behaviour {
public:
    Ref<TextElement> hint;
    /// The hint's texts for each eye of a live phone-VR view (left, right); `hint` is hidden then.
    RefList<TextElement> eyes;
    /// Seconds of game time after the first frame when the hint shows, and for how long.
    float delay = 2.5f;
    float duration = 6;
    std::string keyboard = "Press F to switch the flashlight on";
    std::string pad = "Press Y or the right shoulder button to switch the flashlight on";
    std::string touch = "Tap the lamp to switch the flashlight on";

    void on_first_frame() override;
    void on_frame() override;

    static constexpr auto fields = std::tuple{
        field("hint", &play_hints::hint), field("eyes", &play_hints::eyes), field("delay", &play_hints::delay), field("duration", &play_hints::duration),
        field("keyboard", &play_hints::keyboard), field("pad", &play_hints::pad), field("touch", &play_hints::touch)};

private:
    static void show(TextElement& text, const std::string& words, float alpha);

    enum class Device { Keyboard, Pad, Touch };
    double start_ = 0;
    Device device_ = Device::Keyboard;
    bool done_ = false;
};

}  // namespace dh::frontend
