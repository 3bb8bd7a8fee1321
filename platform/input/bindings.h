#pragma once
// Which keys, game-controller buttons, sticks, mouse and touch movements feed the named axes and
// buttons, and how axes are shaped. The player can edit them in assets/input/bindings.json.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/input.h"

namespace dh {

/// Game-controller buttons in the order of the controller mapping (south is the A button).
enum class PadButton : std::uint8_t {
    South, East, West, North, Back, Guide, Start, LeftStick, RightStick,
    LeftShoulder, RightShoulder, DpadUp, DpadDown, DpadLeft, DpadRight, Misc,
    Count
};
static_assert(static_cast<int>(PadButton::Count) == Input::kPadButtons);

/// "south" (also "a"), "east" ("b"), "west" ("x"), "north" ("y"), "back", "guide", "start",
/// "left stick", "right stick", "left shoulder", "right shoulder", "dpad up", "dpad down",
/// "dpad left", "dpad right", "misc".
std::optional<PadButton> pad_button_from_name(std::string_view name);
/// The canonical name of a game-controller button.
const char* pad_button_name(PadButton button);

/// One analogue control of a game controller. Stick y is positive upwards; triggers go 0 to 1.
enum class StickAxis : std::uint8_t { None, LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };
/// "left x", "left y", "right x", "right y", "left trigger", "right trigger".
std::optional<StickAxis> stick_axis_from_name(std::string_view name);
/// The name of a stick axis ("none" for None).
const char* stick_axis_name(StickAxis axis);

/// A component of mouse or touch movement: x to the right, y upwards.
enum class MotionAxis : std::uint8_t { None, X, Y };

/// What feeds one named axis.
struct AxisBinding {
    /// Keys and controller buttons that push the axis to -1 or +1, with a ramp.
    std::vector<Key> negative, positive;
    std::vector<PadButton> pad_negative, pad_positive;
    /// Units per second towards the pressed direction, and back to 0 when released
    /// (0: at once). With `snap`, pressing the opposite way starts from 0.
    float sensitivity = 3;
    float gravity = 3;
    bool snap = true;
    /// An analogue control, past a radial dead zone for sticks. With `stick_speed` 0 the value is
    /// the deflection (a movement axis); otherwise deflection × stick_speed per second is added
    /// like a mouse movement (a look axis).
    StickAxis stick = StickAxis::None;
    float dead_zone = 0.2f;
    float stick_speed = 0;
    /// Mouse movement in pixels and touch drag in pixels, times their sensitivity, unramped.
    MotionAxis mouse = MotionAxis::None;
    float mouse_sensitivity = 0.1f;
    MotionAxis touch = MotionAxis::None;
    float touch_sensitivity = 0.1f;
    /// Flips the sign of the whole axis.
    bool invert = false;

    friend bool operator==(const AxisBinding&, const AxisBinding&) = default;
};

/// What feeds one named button.
struct ButtonBinding {
    std::vector<Key> keys;
    std::vector<PadButton> pad;

    friend bool operator==(const ButtonBinding&, const ButtonBinding&) = default;
};

/// A binding file that cannot be used; the message names the file and the entry.
struct BindingsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct InputBindings {
    std::array<AxisBinding, static_cast<int>(Axis::Count)> axes;
    std::array<ButtonBinding, static_cast<int>(Button::Count)> buttons;

    AxisBinding& axis(Axis a) { return axes[static_cast<int>(a)]; }
    const AxisBinding& axis(Axis a) const { return axes[static_cast<int>(a)]; }
    ButtonBinding& button(Button b) { return buttons[static_cast<int>(b)]; }
    const ButtonBinding& button(Button b) const { return buttons[static_cast<int>(b)]; }

    /// The built-in bindings: WASD and arrows, the left stick and the d-pad walk; mouse, touch
    /// drag and the right stick look; Space and the south button jump.
    static InputBindings defaults();
    /// Reads a binding file's text over the defaults: each entry it names changes only the
    /// settings it gives. Throws BindingsError naming `label` and the entry.
    static InputBindings parse(const std::string& text, const std::string& label);
    /// The same from a file; throws BindingsError when it cannot be read.
    static InputBindings load(const std::filesystem::path& file);

    friend bool operator==(const InputBindings&, const InputBindings&) = default;
};

/// Where the binding file lives under the data root.
inline constexpr const char* kBindingsFile = "assets/input/bindings.json";

/// One step of a key-driven axis towards `target` (-1, 0 or 1) over `dt` seconds.
float ramp_axis(float value, float target, float dt, const AxisBinding& binding);
/// A stick position with a radial dead zone: 0 inside it, rescaled to reach 1 at full deflection.
Vec2 stick_dead_zone(Vec2 stick, float dead_zone);

}  // namespace dh
