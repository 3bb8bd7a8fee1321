#pragma once
// The input state behaviours read each frame: keys, named axes and buttons, pointer and
// game-controller buttons. Devices and the headless runner's timeline write it the same way.

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/base/math.h"

namespace dh {

enum class Key : std::uint8_t {
    None,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Space, Escape, Return, Tab, Backspace, Left, Right, Up, Down,
    LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Count
};

/// Lower-case key names as the game and the binding file write them: "f", "1", "space", "escape".
std::optional<Key> key_from_name(std::string_view name);
const char* key_name(Key key);

enum class Axis : std::uint8_t { Horizontal, Vertical, MouseX, MouseY, Count };
/// "Horizontal", "Vertical", "Mouse X", "Mouse Y".
std::optional<Axis> axis_from_name(std::string_view name);
const char* axis_name(Axis axis);

enum class Button : std::uint8_t { Jump, Count };
/// "Jump".
std::optional<Button> button_from_name(std::string_view name);
const char* button_name(Button button);

class Input {
public:
    static constexpr int kPointerButtons = 3;
    static constexpr int kPadButtons = 16;

    bool key(Key k) const { return held_[idx(k)]; }
    bool key_down(Key k) const { return down_[idx(k)]; }
    bool key_up(Key k) const { return up_[idx(k)]; }
    /// Any key, pointer button or game-controller button went down this frame.
    bool any_key_down() const { return any_down_; }

    float axis(Axis a) const { return axes_[static_cast<int>(a)]; }
    bool button(Button b) const { return buttons_held_[static_cast<int>(b)]; }
    bool button_down(Button b) const { return buttons_down_[static_cast<int>(b)]; }
    bool button_up(Button b) const { return buttons_up_[static_cast<int>(b)]; }

    bool pointer_button(int i) const { return i >= 0 && i < kPointerButtons && pointer_held_[i]; }
    bool pointer_down(int i) const { return i >= 0 && i < kPointerButtons && pointer_down_[i]; }
    bool pointer_up(int i) const { return i >= 0 && i < kPointerButtons && pointer_up_[i]; }
    Vec2 pointer_position() const { return pointer_pos_; }

    bool pad_button(int i) const { return i >= 0 && i < kPadButtons && pad_held_[i]; }
    bool pad_down(int i) const { return i >= 0 && i < kPadButtons && pad_down_[i]; }
    bool pad_up(int i) const { return i >= 0 && i < kPadButtons && pad_up_[i]; }

    bool pointer_visible() const { return pointer_visible_; }
    bool pointer_locked() const { return pointer_locked_; }
    void set_pointer_visible(bool on) { pointer_visible_ = on; }
    void set_pointer_locked(bool on) { pointer_locked_ = on; }

    // Writers: devices and the scripted timeline.
    /// Clears this frame's edges; held state carries over.
    void begin_frame();
    void set_key(Key k, bool down);
    void set_axis(Axis a, float value) { axes_[static_cast<int>(a)] = value; }
    void set_button(Button b, bool down);
    void set_pointer_button(int i, bool down);
    void set_pointer_position(Vec2 p) { pointer_pos_ = p; }
    void set_pad_button(int i, bool down);

private:
    static int idx(Key k) { return static_cast<int>(k); }
    static constexpr int kKeys = static_cast<int>(Key::Count);
    static constexpr int kButtons = static_cast<int>(Button::Count);

    std::bitset<kKeys> held_, down_, up_;
    std::bitset<kButtons> buttons_held_, buttons_down_, buttons_up_;
    std::bitset<kPointerButtons> pointer_held_, pointer_down_, pointer_up_;
    std::bitset<kPadButtons> pad_held_, pad_down_, pad_up_;
    std::array<float, static_cast<int>(Axis::Count)> axes_{};
    Vec2 pointer_pos_{0};
    bool any_down_ = false;
    bool pointer_visible_ = true;
    bool pointer_locked_ = false;
};

}  // namespace dh
