#pragma once
// The input state behaviours read each frame: keys, named axes and buttons, pointer and
// game-controller buttons, touches. Devices and the headless runner's timeline write it the same way.

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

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
/// The canonical name of a key ("none" for Key::None).
const char* key_name(Key key);
/// Every key name, comma-separated (for messages).
const std::string& key_names();

enum class Axis : std::uint8_t { Horizontal, Vertical, MouseX, MouseY, Count };
/// "Horizontal", "Vertical", "Mouse X", "Mouse Y".
std::optional<Axis> axis_from_name(std::string_view name);
/// The name of an axis as scenes and the binding file write it.
const char* axis_name(Axis axis);

enum class Button : std::uint8_t { Jump, Flashlight, Count };
/// "Jump", "Flashlight".
std::optional<Button> button_from_name(std::string_view name);
/// The name of a button as scenes and the binding file write it.
const char* button_name(Button button);

/// How a touch moved since the previous frame.
enum class TouchPhase : std::uint8_t { Began, Moved, Stationary, Ended };

/// One finger on the screen, in the pointer's coordinates (pixels from the bottom-left corner).
struct Touch {
    std::int64_t id = 0;
    Vec2 position{0};
    /// Movement since the previous frame.
    Vec2 delta{0};
    TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
    static constexpr int kPointerButtons = 3;
    static constexpr int kPadButtons = 16;

    /// Held this frame.
    bool key(Key k) const { return held_[idx(k)]; }
    /// Went down this frame.
    bool key_down(Key k) const { return down_[idx(k)]; }
    /// Went up this frame.
    bool key_up(Key k) const { return up_[idx(k)]; }
    /// The same by key name ("f", "space", "escape"); an unknown name reads as false.
    bool key(std::string_view name) const;
    bool key_down(std::string_view name) const;
    bool key_up(std::string_view name) const;
    /// Any key, named button, pointer button or game-controller button went down this frame.
    bool any_key_down() const { return any_down_; }
    /// Any key, named button, pointer button or game-controller button is held.
    bool any_key() const { return held_.any() || buttons_held_.any() || pointer_held_.any() || pad_held_.any(); }

    /// The shaped value: keys ramp towards -1/0/1, sticks past their dead zone, look deltas.
    float axis(Axis a) const { return axes_[static_cast<int>(a)]; }
    /// The same without the key ramp: -1/0/1 from keys the moment they change.
    float axis_raw(Axis a) const { return axes_raw_[static_cast<int>(a)]; }
    bool button(Button b) const { return buttons_held_[static_cast<int>(b)]; }
    bool button_down(Button b) const { return buttons_down_[static_cast<int>(b)]; }
    bool button_up(Button b) const { return buttons_up_[static_cast<int>(b)]; }

    /// Pointer buttons: 0 primary (also a touch), 1 secondary, 2 middle.
    bool pointer_button(int i) const { return i >= 0 && i < kPointerButtons && pointer_held_[i]; }
    bool pointer_down(int i) const { return i >= 0 && i < kPointerButtons && pointer_down_[i]; }
    bool pointer_up(int i) const { return i >= 0 && i < kPointerButtons && pointer_up_[i]; }
    /// Pixels from the bottom-left corner of the screen, y up.
    Vec2 pointer_position() const { return pointer_pos_; }

    /// Game-controller buttons by the controller mapping: 0 south (A), 1 east (B), 2 west, 3 north, ...
    bool pad_button(int i) const { return i >= 0 && i < kPadButtons && pad_held_[i]; }
    bool pad_down(int i) const { return i >= 0 && i < kPadButtons && pad_down_[i]; }
    bool pad_up(int i) const { return i >= 0 && i < kPadButtons && pad_up_[i]; }

    /// Fingers on the screen this frame, in the order they touched; an ended touch stays for the
    /// frame in which it ended.
    const std::vector<Touch>& touches() const { return touches_; }
    int touch_count() const { return static_cast<int>(touches_.size()); }

    bool pointer_visible() const { return pointer_visible_; }
    bool pointer_locked() const { return pointer_locked_; }
    /// Devices apply these at the next input step.
    void set_pointer_visible(bool on) { pointer_visible_ = on; }
    void set_pointer_locked(bool on) { pointer_locked_ = on; }

    // Writers: devices and the scripted timeline.
    /// Clears this frame's edges and ended touches; held state carries over.
    void begin_frame();
    void set_key(Key k, bool down);
    /// Sets an axis directly; the raw value is the same.
    void set_axis(Axis a, float value) { set_axis(a, value, value); }
    void set_axis(Axis a, float value, float raw) {
        axes_[static_cast<int>(a)] = value;
        axes_raw_[static_cast<int>(a)] = raw;
    }
    void set_button(Button b, bool down);
    void set_pointer_button(int i, bool down);
    void set_pointer_position(Vec2 p) { pointer_pos_ = p; }
    void set_pad_button(int i, bool down);
    /// A touch began, moved (down) or ended (not down).
    void set_touch(std::int64_t id, Vec2 position, bool down);
    /// Something with no name of its own went down (an unmapped key or button).
    void mark_any_down() { any_down_ = true; }

private:
    static int idx(Key k) { return static_cast<int>(k); }
    static constexpr int kKeys = static_cast<int>(Key::Count);
    static constexpr int kButtons = static_cast<int>(Button::Count);
    static constexpr int kAxes = static_cast<int>(Axis::Count);

    std::bitset<kKeys> held_, down_, up_;
    std::bitset<kButtons> buttons_held_, buttons_down_, buttons_up_;
    std::bitset<kPointerButtons> pointer_held_, pointer_down_, pointer_up_;
    std::bitset<kPadButtons> pad_held_, pad_down_, pad_up_;
    std::array<float, kAxes> axes_{};
    std::array<float, kAxes> axes_raw_{};
    std::vector<Touch> touches_;
    Vec2 pointer_pos_{0};
    bool any_down_ = false;
    bool pointer_visible_ = true;
    bool pointer_locked_ = false;
};

}  // namespace dh
