#pragma once
// Named buttons and key-driven axes for keys and controller buttons pressed by something other
// than the devices (the headless runner's timeline), by the same bindings and ramps the devices
// use, so a scripted "w" walks and a scripted "space" jumps as on a keyboard.

#include <array>
#include <cstdint>

#include "platform/input/bindings.h"
#include "platform/input/input.h"

namespace dh {

class World;

class KeyBinder {
public:
    explicit KeyBinder(InputBindings bindings) : bindings_(std::move(bindings)) {}

    /// The binding file under the world's data root, or the built-in bindings with a log line
    /// when it is missing or unusable (the devices load theirs the same way).
    static InputBindings load_bindings(World& world);

    void set_key(Key k, bool down);
    void set_pad_button(int i, bool down);

    /// Writes the named buttons and axes whose bound keys changed their value since the last
    /// write, so a value set directly (an axis event) stands until a bound key moves it.
    /// Called once a frame, after the keys of the frame were set; `dt` drives the ramps.
    void update(Input& in, float dt);

private:
    bool held(const std::vector<Key>& keys, const std::vector<PadButton>& pads) const;

    InputBindings bindings_;
    std::array<bool, static_cast<int>(Key::Count)> keys_{};
    std::uint32_t pads_ = 0;
    std::array<bool, static_cast<int>(Button::Count)> last_button_{};
    std::array<float, static_cast<int>(Axis::Count)> ramp_{}, last_axis_{}, last_raw_{};
};

}  // namespace dh
