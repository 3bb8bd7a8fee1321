/*
 * Replays scripted input, operation calls and field writes into a running world. parse checks a
 * JSON list event by event, naming the index of a bad one, and sorts the result; feed then applies
 * the events that have come due. Key and pad-button changes go to both the Input and a KeyBinder,
 * which is updated at the end of feed. Call and set events have their kind and member checked at
 * load, so the registry must be filled by then, but their object is looked up only when they fall
 * due.
 */
#include "platform/app/timeline.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/base/data_file.h"

#include "platform/scene/behaviour.h"
#include "platform/scene/object_path.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace dh {

using nlohmann::json;

Timeline Timeline::load(const std::filesystem::path& file) {
    try {
        return parse(read_data_file(file), file.string());
    } catch (const DataError& e) {
        // Read failures are turned into the same error type that parse uses for bad JSON, so a
        // caller has one kind to handle.
        throw TimelineError(e.what());
    }
}

Timeline Timeline::parse(const std::string& text, const std::string& label) {
    Timeline tl;
    tl.label_ = label;
    json doc;
    try {
        doc = parse_json(text, label);
    } catch (const DataError& e) {
        throw TimelineError(e.what());
    }
    // Points into `doc` rather than copying, so a bare list and an object with "events" share the
    // loop below.
    const json* list = &doc;
    if (doc.is_object()) {
        if (!doc.contains("events")) throw TimelineError(label + ": expected {\"events\": [...]} or a list");
        list = &doc["events"];
    }
    if (!list->is_array()) throw TimelineError(label + ": events must be a list");
    for (std::size_t i = 0; i < list->size(); ++i) {
        const json& j = (*list)[i];
        // It throws in every case, so the code after a call to it can rely on the check having
        // passed.
        auto bad = [&](const std::string& what) {
            throw TimelineError(label + ": event " + std::to_string(i) + ": " + what);
        };
        if (!j.is_object()) bad("expected an object");
        Event e;
        if (j.contains("t") && j.contains("frame")) bad("give \"t\" or \"frame\", not both");
        if (j.contains("t")) {
            if (!finite_problem(j["t"], 0, 1e9).empty()) bad("\"t\" must be a number of seconds from 0");
            e.t = j["t"].get<double>();
        } else if (j.contains("frame")) {
            if (!j["frame"].is_number_integer() || !integer_problem(j["frame"], 1, 1'000'000'000'000).empty())
                bad("\"frame\" must be a frame number from 1");
            // `t` keeps its default here, which must be negative but not -2: the sort and feed
            // take a negative `t` to mean a numbered frame, and -2 to mean an event already
            // applied.
            e.frame = j["frame"].get<std::int64_t>();
        } else {
            bad("needs \"t\" (seconds) or \"frame\"");
        }
        // Leaving "down" out means true, so only an explicit false releases a key, button or
        // finger.
        auto down = [&] {
            if (!j.contains("down")) return true;
            if (!j["down"].is_boolean()) bad("\"down\" must be true or false");
            return j["down"].get<bool>();
        };
        auto name_of = [&](const char* key) {
            if (!j[key].is_string()) bad(std::string("\"") + key + "\" must be a name");
            return j[key].get<std::string>();
        };
        auto point_of = [&](const char* key) {
            const json& p = j[key];
            if (!p.is_array() || p.size() != 2 || !finite_problem(p[0], -1e6, 1e6).empty() ||
                !finite_problem(p[1], -1e6, 1e6).empty())
                bad(std::string("\"") + key + "\" must be [x, y]");
            return Vec2(p[0].get<float>(), p[1].get<float>());
        };
        if (j.contains("key") || j.contains("press")) {
            bool press = j.contains("press");
            std::string name = name_of(press ? "press" : "key");
            auto k = key_from_name(name);
            if (!k) bad("unknown key \"" + name + "\"");
            // A press is released by the next feed, so the check at the end of the loop does not
            // allow it a "down".
            e.kind = press ? Kind::Press : Kind::Key;
            e.key = *k;
            e.down = down();
        } else if (j.contains("axis")) {
            std::string name = name_of("axis");
            auto a = axis_from_name(name);
            if (!a) bad("unknown axis \"" + name + "\" (axes: Horizontal, Vertical, Mouse X, Mouse Y)");
            if (!j.contains("value") || !j["value"].is_number()) bad("an axis event needs \"value\"");
            // The wide range makes sure the number fits a float; the clamp below then turns a 5
            // into 1.
            if (!finite_problem(j["value"], -1e30, 1e30).empty()) bad("\"value\" must be a finite number (it is clamped to [-1, 1])");
            e.kind = Kind::Axis;
            e.axis = *a;
            e.value = std::clamp(j["value"].get<float>(), -1.0f, 1.0f);
        } else if (j.contains("button")) {
            std::string name = name_of("button");
            auto b = button_from_name(name);
            if (!b) bad("unknown button \"" + name + "\" (buttons: Jump)");
            e.kind = Kind::Button;
            e.button = *b;
            e.down = down();
        } else if (j.contains("pointer_button") || j.contains("pad_button")) {
            bool pad = j.contains("pad_button");
            const json& v = j[pad ? "pad_button" : "pointer_button"];
            if (!v.is_number_integer() || !integer_problem(v, 0, (pad ? Input::kPadButtons : Input::kPointerButtons) - 1).empty())
                bad("button index out of range");
            e.kind = pad ? Kind::PadButton : Kind::PointerButton;
            e.index = v.get<int>();
            e.down = down();
        } else if (j.contains("pointer")) {
            e.kind = Kind::Pointer;
            e.pointer = point_of("pointer");
        } else if (j.contains("finger")) {
            if (!j["finger"].is_number_integer() || !integer_problem(j["finger"], 0, 9).empty())
                bad("\"finger\" must be a finger number from 0 to 9");
            e.kind = Kind::Finger;
            e.index = j["finger"].get<int>();
            e.down = down();
            if (j.contains("at")) {
                e.pointer = point_of("at");
                // Tells apply that `pointer` was given. Only a lift may go without it, because the
                // touch already has a position to end at.
                e.has_at = true;
            } else if (e.down) {
                bad("a finger that goes down or moves needs \"at\": [x, y]");
            }
        } else if (j.contains("call") || j.contains("set")) {
            // "OBJECT_PATH:Kind.name": an operation to call or a field to write.
            const bool call = j.contains("call");
            std::string target = name_of(call ? "call" : "set");
            // Splitting at the last colon and the last dot lets the object path contain either
            // character.
            auto colon = target.rfind(':');
            auto dot = target.rfind('.');
            if (colon == std::string::npos || dot == std::string::npos || dot < colon)
                bad(call ? "\"call\" must be \"OBJECT_PATH:Behaviour.operation\"" : "\"set\" must be \"OBJECT_PATH:Kind.field\"");
            e.kind = call ? Kind::Call : Kind::Set;
            e.object = target.substr(0, colon);
            e.behaviour = target.substr(colon + 1, dot - colon - 1);
            e.operation = target.substr(dot + 1);
            // The kind and its member are checked now, while the message can still name the event.
            // The object cannot be, as run reads the timeline before it loads a scene.
            const ComponentType* type = ComponentRegistry::instance().find(e.behaviour);
            if (!type) bad((call ? "unknown behaviour \"" : "unknown component kind \"") + e.behaviour + "\"");
            if (call && !type->operation(e.operation))
                bad(e.behaviour + " has no operation \"" + e.operation + "\" (operations: " + type->operation_names() + ")");
            if (!call && !type->field(e.operation))
                bad(e.behaviour + " has no field \"" + e.operation + "\" (fields: " + type->field_names() + ")");
            if (!call && !j.contains("value")) bad("a set event needs \"value\"");
            // The value stays as JSON until the event is applied, so one that does not suit the
            // field is logged then and not refused here.
            if (!call) e.data = j["value"];
        } else {
            bad("needs one of key, press, axis, button, pointer_button, pad_button, pointer, finger, call, set");
        }
        // A misspelt "down" or "value" must not pass silently, nor a second thing to set.
        int things = 0;
        for (auto& [k, v] : j.items()) {
            if (k == "t" || k == "frame") continue;
            if (k == "key" || k == "press" || k == "axis" || k == "button" || k == "pointer_button" ||
                k == "pad_button" || k == "pointer" || k == "finger" || k == "call" || k == "set") {
                // The chain above takes the first name it recognises, so an event with both "key"
                // and "axis" would silently lose its axis. Here it counts 2 and is refused.
                ++things;
                continue;
            }
            bool toggles = e.kind == Kind::Key || e.kind == Kind::Button || e.kind == Kind::PointerButton ||
                           e.kind == Kind::PadButton || e.kind == Kind::Finger;
            const bool valued = e.kind == Kind::Axis || e.kind == Kind::Set;
            // An extra word must suit the kind chosen above: "down" on an axis event or "value" on
            // a key event is an error.
            if (!(k == "down" && toggles) && !(k == "value" && valued) && !(k == "at" && e.kind == Kind::Finger))
                bad("unexpected \"" + k + "\" in this event");
        }
        if (things > 1)
            bad("an event sets one thing: key, press, axis, button, pointer_button, pad_button, pointer, finger, call or set");
        tl.events_.push_back(std::move(e));
    }
    // Events due in one frame apply in this order: timed ones by time, then numbered frames.
    std::stable_sort(tl.events_.begin(), tl.events_.end(), [](const Event& a, const Event& b) {
        // True marks an event given by frame number. When the two differ, `a` goes first only if
        // `b` is the numbered one. Events with equal times or frames keep their order in the file,
        // because the sort is stable.
        bool fa = a.t < 0, fb = b.t < 0;
        if (fa != fb) return fb;
        return fa ? a.frame < b.frame : a.t < b.t;
    });
    return tl;
}

void Timeline::feed(World& world) {
    // The bindings come from the world, so they are loaded at the first feed; parse has no world
    // to ask.
    if (!binder_) binder_.emplace(KeyBinder::load_bindings(world));
    // Releases of the last feed's presses go before this frame's events, so a key that is pressed
    // again now ends up down.
    for (Key k : releases_) set_key(world.input(), k, false);
    releases_.clear();
    const double now = world.time().real_time();
    const auto frame = static_cast<std::int64_t>(world.time().frame());
    // Events are kept in order; times and frames are checked separately so that both may mix.
    for (std::size_t i = next_; i < events_.size(); ++i) {
        Event& e = events_[i];
        if (e.t == -2) continue;  // applied already
        // Anything overdue counts as due, so a slow frame that jumps from 0.9 s to 1.2 s still
        // applies an event set for 1.0 s. The allowance covers rounding in the summed time.
        bool due = e.t >= 0 ? e.t <= now + 1e-9 : e.frame <= frame;
        if (!due) continue;
        apply(world, e);
        // Applied events are marked instead of erased, so the indices hold during the scan; next_
        // later skips the marked ones at the front.
        e.t = -2;
        e.frame = -2;
    }
    while (next_ < events_.size() && events_[next_].t == -2) ++next_;
    // Comes last so that the binder works from all of this frame's key and pad changes. The
    // unscaled delta keeps the game's time scale out of it.
    binder_->update(world.input(), world.time().unscaled_delta());
}

// Input and binder each take the change separately; telling only one would leave them disagreeing
// about the key.
void Timeline::set_key(Input& in, Key k, bool down) {
    in.set_key(k, down);
    binder_->set_key(k, down);
}

void Timeline::apply(World& world, const Event& e) {
    Input& in = world.input();
    switch (e.kind) {
        case Kind::Key: set_key(in, e.key, e.down); break;
        case Kind::Press:
            // The key goes down now and is queued for release at the start of the next feed, so it
            // is held for one frame.
            set_key(in, e.key, true);
            releases_.push_back(e.key);
            break;
        case Kind::Axis: in.set_axis(e.axis, e.value); break;
        case Kind::Button: in.set_button(e.button, e.down); break;
        case Kind::PointerButton: in.set_pointer_button(e.index, e.down); break;
        case Kind::PadButton:
            in.set_pad_button(e.index, e.down);
            binder_->set_pad_button(e.index, e.down);
            break;
        case Kind::Pointer: in.set_pointer_position(e.pointer); break;
        case Kind::Finger: {
            // A lift without "at" ends the touch where the finger is.
            Vec2 at = e.pointer;
            if (!e.has_at)
                for (const Touch& t : in.touches())
                    if (t.id == e.index) at = t.position;
            // When no touch has this number, a lift without "at" uses the event's default
            // position.
            in.set_touch(e.index, at, e.down);
            break;
        }
        case Kind::Call: {
            SceneObject* o = find_object_path(world.scene().roots(), e.object);
            if (!o) {
                // The scene decides what exists when the event falls due, so a missing object is
                // logged and the run goes on.
                world.log().error(label_ + ": call: no object at path \"" + e.object + "\"");
                return;
            }
            for (const auto& c : o->components()) {
                if (c->type().name != e.behaviour) continue;
                // parse has refused operations that the kind lacks, which is why `op` is used
                // without a null test. The first component of the kind takes the call and the loop
                // ends there.
                const OperationInfo* op = c->type().operation(e.operation);
                world.lifecycle().guard(*c, op->name.data(), [&] { op->call(*c); });
                return;
            }
            world.log().error(label_ + ": call: \"" + e.object + "\" has no " + e.behaviour);
            break;
        }
        case Kind::Set: {
            const std::string what = e.object + ":" + e.behaviour + "." + e.operation;
            SceneObject* o = find_object_path(world.scene().roots(), e.object);
            if (!o) {
                world.log().error(label_ + ": set " + what + ": no object at path \"" + e.object + "\"");
                return;
            }
            for (const auto& c : o->components()) {
                if (c->type().name != e.behaviour) continue;
                world.lifecycle().guard(*c, "set", [&] {
                    // Caught inside the guarded call, so a value the field refuses is logged with
                    // the timeline's name and the full target, and the remaining events still
                    // apply.
                    try {
                        set_field(*c, e.operation, e.data);
                    } catch (const FieldError& err) {
                        world.log().error(label_ + ": set " + what + ": " + err.message);
                    }
                });
                return;
            }
            world.log().error(label_ + ": set " + what + ": \"" + e.object + "\" has no " + e.behaviour);
            break;
        }
    }
}

}  // namespace dh
