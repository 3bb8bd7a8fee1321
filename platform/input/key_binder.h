#pragma once
// Named buttons and key-driven axes from held keys and controller buttons, by the bindings and
// their ramps. The devices keep one for what they hold and the headless runner's timeline one for
// what it presses, so a scripted "w" walks and a scripted "space" jumps as on a keyboard.

#include <array>
#include <cstdint>
#include <utility>

#include "platform/base/input.h"
#include "platform/input/bindings.h"

namespace dh {

class World;

class KeyBinder {
public:
    explicit KeyBinder(InputBindings bindings) : bindings_(std::move(bindings)) {}

    /// The binding file under the world's data root, or the built-in bindings with a log line
    /// when it is missing or unusable.
    static InputBindings load_bindings(World& world);

    const InputBindings& bindings() const { return bindings_; }
    void set_bindings(InputBindings b) { bindings_ = std::move(b); }

    void set_key(Key k, bool down);
    bool key(Key k) const { return k != Key::None && k < Key::Count && keys_[static_cast<int>(k)]; }
    void set_pad_button(int i, bool down);
    /// Every held controller button at once, a bit per button in the mapping's order.
    void set_pad_buttons(std::uint32_t held) { pads_ = held; }

    /// Writes the named buttons and axes whose bound keys changed their value since the last
    /// write, so a value set directly (an axis event) stands until a bound key moves it.
    /// Called once a frame, after the keys of the frame were set; `dt` drives the ramps.
    void update(Input& in, float dt);

    // The parts of update() for input that adds more to the axes (the devices' sticks and mouse).

    /// Writes the named buttons whose held state changed since the last write.
    void update_buttons(Input& in);
    /// One ramp step of a key-driven axis: its value and its target (the raw value).
    std::pair<float, float> step_axis(Axis a, float dt);
    /// Writes an axis when value or raw differs from what was written last.
    void write_axis(Input& in, Axis a, float value, float raw);

private:
    bool held(const std::vector<Key>& keys, const std::vector<PadButton>& pads) const;

    InputBindings bindings_;
    std::array<bool, static_cast<int>(Key::Count)> keys_{};
    std::uint32_t pads_ = 0;
    std::array<bool, static_cast<int>(Button::Count)> last_button_{};
    std::array<float, static_cast<int>(Axis::Count)> ramp_{}, last_axis_{}, last_raw_{};
};

}  // namespace dh
