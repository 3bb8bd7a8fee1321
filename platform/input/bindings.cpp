/*
 * Turns a JSON description of controls into InputBindings and shapes raw axis input into smooth
 * values. Loading reads the text, parses it, and lets a Reader apply it on top of the built-in
 * defaults, so a file needs to name only what it changes. Data errors from the helpers and the
 * Reader's own complaints reach the caller as BindingsError. The ramp and dead zone functions at
 * the end hold no state and take their settings from the caller.
 */
#include "platform/input/bindings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/base/data_file.h"

namespace dh {

using nlohmann::json;

namespace {

// The position in this table is the PadButton value, for lookups in both directions. The assertion
// below checks only the number of names, so the order has to be kept in step with the enum by
// hand.
constexpr const char* kPadNames[] = {"south", "east", "west", "north", "back", "guide", "start", "left stick",
                                     "right stick", "left shoulder", "right shoulder", "dpad up", "dpad down",
                                     "dpad left", "dpad right", "misc"};
static_assert(std::size(kPadNames) == static_cast<std::size_t>(PadButton::Count));
// Aliases share the positions of the first four names: "a" is south, "b" east, "x" west and "y"
// north.
constexpr const char* kPadAliases[] = {"a", "b", "x", "y"};

// Indexed by StickAxis value, so the order must follow that enum.
constexpr const char* kStickNames[] = {"none", "left x", "left y", "right x", "right y", "left trigger", "right trigger"};

std::string lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values other than EOF, which a plain char can hold for
    // non-ASCII bytes; hence the unsigned cast.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

template <std::size_t N>
std::string join(const char* const (&names)[N], std::size_t from = 0) {
    std::string s;
    for (std::size_t i = from; i < N; ++i) {
        if (i > from) s += ", ";
        s += names[i];
    }
    return s;
}

// Walks the enum up to Count, so an axis added there shows up in the error text without a change
// here.
std::string axis_list() {
    std::string s;
    for (int i = 0; i < static_cast<int>(Axis::Count); ++i) {
        if (i) s += ", ";
        s += axis_name(static_cast<Axis>(i));
    }
    return s;
}

std::string button_list() {
    std::string s;
    for (int i = 0; i < static_cast<int>(Button::Count); ++i) {
        if (i) s += ", ";
        s += button_name(static_cast<Button>(i));
    }
    return s;
}

/// Reads one binding file; `where` strings name the entry being read.
class Reader {
public:
    explicit Reader(std::string label) : label_(std::move(label)) {}

    // Being noreturn is relied on: callers dereference an optional right after the check that
    // calls this, and motion ends with it in place of a return. With label "my.json", a stray
    // top-level "sticks" reads "my.json: sticks: unknown section (sections: axes, buttons)".
    [[noreturn]] void fail(const std::string& where, const std::string& what) const {
        throw BindingsError(label_ + ": " + where + ": " + what);
    }

    // Applies entries to `out` as it meets them, so a failure midway leaves it partly changed.
    // parse passes a local object, which is lost with the exception. Unknown names are errors, so
    // a misspelt setting is reported and not silently ignored.
    void read(const json& doc, InputBindings& out) const {
        if (!doc.is_object()) fail("top level", "expected an object with \"axes\" and \"buttons\"");
        for (const auto& [key, value] : doc.items()) {
            if (comment(key)) continue;
            if (key == "axes")
                read_axes(value, out);
            else if (key == "buttons")
                read_buttons(value, out);
            else
                fail(key, "unknown section (sections: axes, buttons)");
        }
    }

private:
    // Keys starting with an underscore are skipped at each level: sections, axis and button names,
    // and their settings. This gives JSON files a place for notes.
    static bool comment(const std::string& key) { return key.starts_with("_"); }

    static std::string entry(const char* section, const std::string& name) {
        return std::string(section) + "[\"" + name + "\"]";
    }

    void read_axes(const json& v, InputBindings& out) const {
        if (!v.is_object()) fail("axes", "expected an object of axis names");
        for (const auto& [name, body] : v.items()) {
            if (comment(name)) continue;
            std::string where = entry("axes", name);
            auto axis = axis_from_name(name);
            if (!axis) fail(where, "unknown axis (axes: " + axis_list() + ")");
            if (!body.is_object()) fail(where, "expected an object of settings");
            // The reader gets a reference to the binding already in `out`, so settings the file
            // leaves out keep their present values.
            read_axis(body, where, out.axis(*axis));
        }
    }

    void read_buttons(const json& v, InputBindings& out) const {
        if (!v.is_object()) fail("buttons", "expected an object of button names");
        for (const auto& [name, body] : v.items()) {
            if (comment(name)) continue;
            std::string where = entry("buttons", name);
            auto button = button_from_name(name);
            if (!button) fail(where, "unknown button (buttons: " + button_list() + ")");
            if (!body.is_object()) fail(where, "expected an object of settings");
            ButtonBinding& b = out.button(*button);
            for (const auto& [key, value] : body.items()) {
                if (comment(key)) continue;
                std::string at = where + "." + key;
                // A list replaces the earlier one and does not add to it: "keys": [] leaves the
                // button without keys, while its pad list stays as it was.
                if (key == "keys")
                    b.keys = keys(value, at);
                else if (key == "pad")
                    b.pad = pads(value, at);
                else
                    fail(at, "unknown setting (settings: keys, pad)");
            }
        }
    }

    // Settings are independent of each other and may come in any order. As with buttons, key and
    // pad lists are replaced whole, and an absent setting is left alone.
    void read_axis(const json& body, const std::string& where, AxisBinding& a) const {
        for (const auto& [key, value] : body.items()) {
            if (comment(key)) continue;
            std::string at = where + "." + key;
            if (key == "negative")
                a.negative = keys(value, at);
            else if (key == "positive")
                a.positive = keys(value, at);
            else if (key == "pad_negative")
                a.pad_negative = pads(value, at);
            else if (key == "pad_positive")
                a.pad_positive = pads(value, at);
            else if (key == "sensitivity")
                a.sensitivity = number(value, at);
            else if (key == "gravity")
                a.gravity = number(value, at);
            else if (key == "snap")
                a.snap = boolean(value, at);
            else if (key == "stick")
                a.stick = stick(value, at);
            else if (key == "dead_zone") {
                a.dead_zone = number(value, at);
                // stick_dead_zone divides by 1 - dead_zone, so 1 must not get through. The test is
                // made on the stored float, which also catches a number just below 1 that rounds
                // up to it.
                if (a.dead_zone >= 1) fail(at, "expected a number from 0 to below 1");
            } else if (key == "stick_speed")
                a.stick_speed = number(value, at);
            else if (key == "mouse")
                a.mouse = motion(value, at);
            else if (key == "mouse_sensitivity")
                a.mouse_sensitivity = number(value, at);
            else if (key == "touch")
                a.touch = motion(value, at);
            else if (key == "touch_sensitivity")
                a.touch_sensitivity = number(value, at);
            else if (key == "invert")
                a.invert = boolean(value, at);
            else
                fail(at,
                     "unknown setting (settings: negative, positive, pad_negative, pad_positive, sensitivity, gravity, "
                     "snap, stick, dead_zone, stick_speed, mouse, mouse_sensitivity, touch, touch_sensitivity, invert)");
        }
    }

    // Returns its own argument, so the result is valid only as long as the parsed document is.
    const json& list(const json& v, const std::string& at) const {
        if (!v.is_array()) fail(at, "expected a list of names");
        return v;
    }

    std::string name_at(const json& v, const std::string& at) const {
        if (!v.is_string()) fail(at, "expected a name");
        return v.get<std::string>();
    }

    std::vector<Key> keys(const json& v, const std::string& at) const {
        std::vector<Key> out;
        const json& l = list(v, at);
        for (std::size_t i = 0; i < l.size(); ++i) {
            // Adds the position to the path, so an error in the second entry points at "keys[1]".
            std::string item = at + "[" + std::to_string(i) + "]";
            std::string name = name_at(l[i], item);
            auto k = key_from_name(name);
            if (!k) fail(item, "unknown key \"" + name + "\" (keys: " + key_names() + ")");
            out.push_back(*k);
        }
        return out;
    }

    // Works like keys, but names go through pad_button_from_name, so aliases and any letter case
    // are accepted. Order and duplicates are kept as written.
    std::vector<PadButton> pads(const json& v, const std::string& at) const {
        std::vector<PadButton> out;
        const json& l = list(v, at);
        for (std::size_t i = 0; i < l.size(); ++i) {
            std::string item = at + "[" + std::to_string(i) + "]";
            std::string name = name_at(l[i], item);
            auto b = pad_button_from_name(name);
            if (!b) fail(item, "unknown controller button \"" + name + "\" (buttons: " + join(kPadNames) + ")");
            out.push_back(*b);
        }
        return out;
    }

    float number(const json& v, const std::string& at) const {
        // The type test comes first because get<double> would throw json's own exception on a
        // string, which parse does not translate. The upper limit of 1e6 is checked separately,
        // with its own reason in the message.
        if (!v.is_number() || v.get<double>() < 0) fail(at, "expected a number of at least 0");
        if (std::string why = finite_problem(v, 0, 1e6); !why.empty()) fail(at, why);
        return v.get<float>();
    }

    bool boolean(const json& v, const std::string& at) const {
        if (!v.is_boolean()) fail(at, "expected true or false");
        return v.get<bool>();
    }

    StickAxis stick(const json& v, const std::string& at) const {
        // null and "none" mean the same here, so a file can take the stick off an axis that has
        // one by default.
        if (v.is_null()) return StickAxis::None;
        std::string name = name_at(v, at);
        auto s = stick_axis_from_name(name);
        if (!s) fail(at, "unknown stick \"" + name + "\" (sticks: " + join(kStickNames) + ")");
        return *s;
    }

    MotionAxis motion(const json& v, const std::string& at) const {
        if (v.is_null()) return MotionAxis::None;
        // Lowered here because the comparisons below are exact; the stick and pad lookups do this
        // for themselves.
        std::string name = lower(name_at(v, at));
        if (name == "x") return MotionAxis::X;
        if (name == "y") return MotionAxis::Y;
        if (name == "none") return MotionAxis::None;
        fail(at, "unknown movement \"" + name + "\" (movements: x, y, none)");
    }

    std::string label_;
};

}  // namespace

// Ignores case and tries the full names before the aliases. "Y" becomes "y", matches no full name,
// is found at alias position 3 and returns north.
std::optional<PadButton> pad_button_from_name(std::string_view name) {
    std::string l = lower(name);
    for (int i = 0; i < static_cast<int>(PadButton::Count); ++i)
        if (l == kPadNames[i]) return static_cast<PadButton>(i);
    for (int i = 0; i < static_cast<int>(std::size(kPadAliases)); ++i)
        if (l == kPadAliases[i]) return static_cast<PadButton>(i);
    return std::nullopt;
}

// Reads the table without a bounds check: the value must be a real button, not Count.
const char* pad_button_name(PadButton button) { return kPadNames[static_cast<int>(button)]; }

std::optional<StickAxis> stick_axis_from_name(std::string_view name) {
    std::string l = lower(name);
    for (int i = 0; i < static_cast<int>(std::size(kStickNames)); ++i)
        if (l == kStickNames[i]) return static_cast<StickAxis>(i);
    return std::nullopt;
}

const char* stick_axis_name(StickAxis axis) { return kStickNames[static_cast<int>(axis)]; }

// The base on which parse lays a file. Fields not assigned here keep the initial values of
// AxisBinding and ButtonBinding, so changing those changes the defaults too.
InputBindings InputBindings::defaults() {
    InputBindings b;
    AxisBinding& h = b.axis(Axis::Horizontal);
    h.negative = {Key::A, Key::Left};
    h.positive = {Key::D, Key::Right};
    h.pad_negative = {PadButton::DpadLeft};
    h.pad_positive = {PadButton::DpadRight};
    h.stick = StickAxis::LeftX;

    AxisBinding& v = b.axis(Axis::Vertical);
    v.negative = {Key::S, Key::Down};
    v.positive = {Key::W, Key::Up};
    v.pad_negative = {PadButton::DpadDown};
    v.pad_positive = {PadButton::DpadUp};
    v.stick = StickAxis::LeftY;

    // The two mouse axes get no keys or pad buttons here; they are bound to mouse movement, touch
    // movement and the right stick together.
    AxisBinding& mx = b.axis(Axis::MouseX);
    mx.mouse = MotionAxis::X;
    mx.touch = MotionAxis::X;
    mx.stick = StickAxis::RightX;
    mx.stick_speed = 20;

    AxisBinding& my = b.axis(Axis::MouseY);
    my.mouse = MotionAxis::Y;
    my.touch = MotionAxis::Y;
    my.stick = StickAxis::RightY;
    my.stick_speed = 20;

    b.button(Button::Jump).keys = {Key::Space};
    b.button(Button::Jump).pad = {PadButton::South};
    // The flashlight's keyboard switch is the F key itself; the named button is the controller's.
    b.button(Button::Flashlight).pad = {PadButton::North, PadButton::RightShoulder};
    return b;
}

// `label` is used only to name the source in error messages. Each call starts from fresh defaults,
// so nothing carries over from a file parsed before.
InputBindings InputBindings::parse(const std::string& text, const std::string& label) {
    json doc;
    try {
        doc = parse_json(text, label);
    } catch (const DataError& e) {
        // Rethrown under the bindings' own type, so a caller needs to catch only that one for
        // syntax and content errors alike.
        throw BindingsError(e.what());
    }
    InputBindings out = defaults();
    Reader(label).read(doc, out);
    return out;
}

// Reading errors are translated in the same way as parsing errors, and the path becomes the label
// in later messages.
InputBindings InputBindings::load(const std::filesystem::path& file) {
    std::string text;
    try {
        text = read_data_file(file);
    } catch (const DataError& e) {
        throw BindingsError(e.what());
    }
    return parse(text, file.string());
}

// Moves an axis value one time step towards its target and returns the new value, which the caller
// passes in again next time. With sensitivity 3 and dt 0.1, a value of 0 heading for 1 goes to
// 0.3, 0.6, 0.9 and then stops at 1.
float ramp_axis(float value, float target, float dt, const AxisBinding& b) {
    if (target != 0) {
        // Snap drops the old side at once when the direction reverses. From 0.5 towards -1 with a
        // step of 0.3, the result is -0.3; without snap it would be 0.2.
        if (b.snap && value * target < 0) value = 0;
        if (b.sensitivity <= 0) return target;
        float step = b.sensitivity * dt;
        // min and max stop the value on the target, so a long frame cannot carry it past.
        return target > value ? std::min(value + step, target) : std::max(value - step, target);
    }
    // Gravity applies only when the target is 0; easing from 1 to a target of 0.5 uses
    // sensitivity. With no gravity the value falls to 0 at once.
    if (b.gravity <= 0) return 0;
    float step = b.gravity * dt;
    return value > 0 ? std::max(value - step, 0.0f) : std::min(value + step, 0.0f);
}

// Works on the length of the stick vector, not on each axis, so the direction is kept. dead_zone
// must be below 1.
Vec2 stick_dead_zone(Vec2 stick, float dead_zone) {
    float m = std::sqrt(stick.x * stick.x + stick.y * stick.y);
    if (m <= dead_zone || m <= 0) return Vec2(0);
    // Rescales what lies beyond the zone so that output starts from 0 at its edge. With a zone of
    // 0.2, a stick at (0.6, 0) gives 0.4 / 0.8 = 0.5. A corner such as (1, 1), of length 1.41, is
    // capped to length 1.
    float scaled = std::min(1.0f, (m - dead_zone) / (1.0f - dead_zone));
    return stick * (scaled / m);
}

}  // namespace dh
