/*
 * Turns held keys and controller buttons into named buttons and axes. The setters only record what
 * is held; update() then compares each named button with the state it last wrote, steps each axis
 * ramp, flips the result if the binding asks for it, and writes what changed. Because the last
 * written values are remembered here, a value put into Input directly stands until the bound
 * result differs from them.
 */
#include "platform/input/key_binder.h"

#include "platform/scene/world.h"

namespace dh {

InputBindings KeyBinder::load_bindings(World& world) {
    const std::filesystem::path file = world.scenes().data_root() / kBindingsFile;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        world.log().warning("input: " + file.string() + " not found; using the built-in bindings");
        return InputBindings::defaults();
    }
    try {
        return InputBindings::load(file);
    } catch (const BindingsError& e) {
        world.log().error(std::string("input: ") + e.what() + "; using the built-in bindings");
        return InputBindings::defaults();
    }
}

void KeyBinder::set_key(Key k, bool down) {
    if (k != Key::None && k < Key::Count) keys_[static_cast<int>(k)] = down;
}

void KeyBinder::set_pad_button(int i, bool down) {
    if (i < 0 || i >= Input::kPadButtons) return;
    if (down) pads_ |= 1u << i;
    else pads_ &= ~(1u << i);
}

// One held entry from either list is enough. Two empty lists give false, so an unbound side of an
// axis does not push.
bool KeyBinder::held(const std::vector<Key>& keys, const std::vector<PadButton>& pads) const {
    for (Key k : keys)
        if (keys_[static_cast<int>(k)]) return true;
    for (PadButton b : pads)
        if (pads_ & (1u << static_cast<int>(b))) return true;
    return false;
}

void KeyBinder::update_buttons(Input& in) {
    for (int b = 0; b < static_cast<int>(Button::Count); ++b) {
        const ButtonBinding& binding = bindings_.buttons[b];
        const bool h = held(binding.keys, binding.pad);
        if (h == last_button_[b]) continue;
        last_button_[b] = h;
        in.set_button(static_cast<Button>(b), h);
    }
}

std::pair<float, float> KeyBinder::step_axis(Axis a, float dt) {
    const int i = static_cast<int>(a);
    const AxisBinding& b = bindings_.axes[i];
    // Both sides held cancel out: 1 - 1 gives the target 0, the same as nothing held.
    const float target = (held(b.positive, b.pad_positive) ? 1.0f : 0.0f) - (held(b.negative, b.pad_negative) ? 1.0f : 0.0f);
    ramp_[i] = ramp_axis(ramp_[i], target, dt, b);
    return {ramp_[i], target};
}

void KeyBinder::write_axis(Input& in, Axis a, float value, float raw) {
    const int i = static_cast<int>(a);
    if (value == last_axis_[i] && raw == last_raw_[i]) return;
    last_axis_[i] = value;
    last_raw_[i] = raw;
    in.set_axis(a, value, raw);
}

void KeyBinder::update(Input& in, float dt) {
    update_buttons(in);
    for (int i = 0; i < static_cast<int>(Axis::Count); ++i) {
        const Axis a = static_cast<Axis>(i);
        auto [value, raw] = step_axis(a, dt);
        // The flip comes after the ramp, so ramp_ keeps the unflipped value and the next step
        // continues from it.
        if (bindings_.axes[i].invert) value = -value, raw = -raw;
        write_axis(in, a, value, raw);
    }
}

}  // namespace dh
