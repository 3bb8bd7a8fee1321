#pragma once
// Scripted input for the headless runner: keys, buttons, axes and pointer at given times,
// operations run by name on a behaviour as an on-screen control would, and fields written by name.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/input.h"
#include "platform/base/math.h"
#include "platform/input/key_binder.h"

namespace dh {

class World;

struct TimelineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Timeline {
public:
    /// Reads a timeline file; throws TimelineError naming the file, the event and the problem.
    static Timeline load(const std::filesystem::path& file);
    static Timeline parse(const std::string& text, const std::string& label);

    /// Applies every event that is due at the world's current frame; called after the time step.
    void feed(World& world);
    bool finished() const { return next_ >= events_.size() && releases_.empty(); }

private:
    enum class Kind { Key, Press, Axis, Button, PointerButton, PadButton, Pointer, Finger, Call, Set };
    struct Event {
        double t = -1;                 // unscaled seconds since start, or
        std::int64_t frame = -1;       // a frame number
        Kind kind;
        Key key = Key::None;
        Axis axis = Axis::Horizontal;
        Button button = Button::Jump;
        int index = 0;
        bool down = true;
        bool has_at = false;           // a finger event with "at"
        float value = 0;
        Vec2 pointer{0};
        std::string object, behaviour, operation;  // a set's field is in `operation`
        nlohmann::json data;                         // a set's value
    };
    void apply(World& world, const Event& e);
    void set_key(Input& in, Key k, bool down);

    std::string label_;
    std::vector<Event> events_;
    std::size_t next_ = 0;
    std::vector<Key> releases_;  // "press" keys to let go of next frame
    std::optional<KeyBinder> binder_;  // scripted keys through the bindings, made at the first feed
};

}  // namespace dh
