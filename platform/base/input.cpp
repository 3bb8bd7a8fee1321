/*
 * Turns key, button, pointer, pad and touch events into per-frame state, and maps names to enum
 * values and back. A frame starts with begin_frame, which drops the previous frame's edges. The
 * setters then update held state and record an edge only when that state changes, so the queries
 * see the same edges until the next begin_frame. Queries by name first resolve the name through
 * the tables here.
 */
#include "platform/base/input.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace dh {

namespace {
// Indexed by the value of Key, so the order must follow the enum. The assert below catches a wrong
// count but not two swapped names.
constexpr const char* kKeyNames[] = {
    "none", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s",
    "t", "u", "v", "w", "x", "y", "z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "space",
    "escape", "return", "tab", "backspace", "left", "right", "up", "down", "left shift", "right shift",
    "left ctrl", "right ctrl", "left alt", "right alt", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8",
    "f9", "f10", "f11", "f12"};
static_assert(std::size(kKeyNames) == static_cast<std::size_t>(Key::Count));

// Must have a name for each value below Axis::Count, in enum order, because axis_from_name indexes
// it up to that count.
constexpr const char* kAxisNames[] = {"Horizontal", "Vertical", "Mouse X", "Mouse Y"};
constexpr const char* kButtonNames[] = {"Jump", "Flashlight"};
static_assert(std::size(kButtonNames) == static_cast<std::size_t>(Button::Count));
}  // namespace

std::optional<Key> key_from_name(std::string_view name) {
    std::string lower(name);
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "enter") lower = "return";
    if (lower == "esc") lower = "escape";
    // Starts at 1 to skip Key::None, so "none" gives nullopt like an unknown name.
    for (int i = 1; i < static_cast<int>(Key::Count); ++i)
        if (lower == kKeyNames[i]) return static_cast<Key>(i);
    return std::nullopt;
}

const char* key_name(Key key) { return kKeyNames[static_cast<int>(key)]; }

const std::string& key_names() {
    static const std::string names = [] {
        std::string s;
        for (int i = 1; i < static_cast<int>(Key::Count); ++i) {
            if (i > 1) s += ", ";
            s += kKeyNames[i];
        }
        return s;
    }();
    return names;
}

std::optional<Axis> axis_from_name(std::string_view name) {
    for (int i = 0; i < static_cast<int>(Axis::Count); ++i)
        if (name == kAxisNames[i]) return static_cast<Axis>(i);
    return std::nullopt;
}

const char* axis_name(Axis axis) { return kAxisNames[static_cast<int>(axis)]; }

std::optional<Button> button_from_name(std::string_view name) {
    for (int i = 0; i < static_cast<int>(Button::Count); ++i)
        if (name == kButtonNames[i]) return static_cast<Button>(i);
    return std::nullopt;
}

const char* button_name(Button button) { return kButtonNames[static_cast<int>(button)]; }

bool Input::key(std::string_view name) const {
    auto k = key_from_name(name);
    return k && key(*k);
}

bool Input::key_down(std::string_view name) const {
    auto k = key_from_name(name);
    return k && key_down(*k);
}

bool Input::key_up(std::string_view name) const {
    auto k = key_from_name(name);
    return k && key_up(*k);
}

// Call before the frame's setters, or their edges are lost. Axes and the pointer position keep
// their values.
void Input::begin_frame() {
    down_.reset();
    up_.reset();
    buttons_down_.reset();
    buttons_up_.reset();
    pointer_down_.reset();
    pointer_up_.reset();
    pad_down_.reset();
    pad_up_.reset();
    any_down_ = false;
    // Ended touches must go before the loop below, which would otherwise turn them back into
    // Stationary ones.
    std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended; });
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.delta = Vec2(0);
    }
}

void Input::set_key(Key k, bool down) {
    int i = idx(k);
    // A repeated "down" for a held key changes nothing, so auto-repeat makes no new edge. A press
    // and release within one frame leaves both edges set and the key not held.
    if (k == Key::None || held_[i] == down) return;
    held_[i] = down;
    (down ? down_ : up_)[i] = true;
    if (down) any_down_ = true;
}

void Input::set_button(Button b, bool down) {
    int i = static_cast<int>(b);
    if (buttons_held_[i] == down) return;
    buttons_held_[i] = down;
    (down ? buttons_down_ : buttons_up_)[i] = true;
    if (down) any_down_ = true;
}

void Input::set_pointer_button(int i, bool down) {
    // The range test comes first, so a bad index never reaches the bitset.
    if (i < 0 || i >= kPointerButtons || pointer_held_[i] == down) return;
    pointer_held_[i] = down;
    (down ? pointer_down_ : pointer_up_)[i] = true;
    if (down) any_down_ = true;
}

void Input::set_pad_button(int i, bool down) {
    if (i < 0 || i >= kPadButtons || pad_held_[i] == down) return;
    pad_held_[i] = down;
    (down ? pad_down_ : pad_up_)[i] = true;
    if (down) any_down_ = true;
}

void Input::set_touch(std::int64_t id, Vec2 position, bool down) {
    // A finger that lifted and touched again within one frame starts a new touch.
    auto it = std::find_if(touches_.begin(), touches_.end(),
                           [id](const Touch& t) { return t.id == id && t.phase != TouchPhase::Ended; });
    if (it == touches_.end()) {
        // A lift for an id with no live touch is ignored.
        if (!down) return;
        touches_.push_back(Touch{id, position, Vec2(0), TouchPhase::Began});
        return;
    }
    // Deltas add up over a frame: x going 10, 13, 18 gives 8. A touch that began this frame stays
    // Began when it moves, but a lift overrides any phase.
    it->delta += position - it->position;
    it->position = position;
    if (!down)
        it->phase = TouchPhase::Ended;
    else if (it->phase == TouchPhase::Stationary)
        it->phase = TouchPhase::Moved;
}

}  // namespace dh
