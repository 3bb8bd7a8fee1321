/*
 * Plays animation clips on an object and its descendants through a state machine. The codec reads
 * the states, bind finds the object behind each track, and every frame advance moves the clock,
 * follows a trigger or a "next" link and lets pose write the local placements. The current and the
 * outgoing state are held as indices into the state list, and the bindings run parallel to it. A
 * change to that list must therefore be followed by on_fields_changed, which rebinds and repairs
 * the indices.
 */
#include "platform/render/anim/animator.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/scene/object.h"
#include "platform/scene/world.h"

namespace dh {

namespace {

std::string state_names(const std::vector<AnimatorState>& list) {
    std::string out;
    for (const auto& s : list) out += (out.empty() ? "" : ", ") + s.name;
    return out;
}

bool has_state(const std::vector<AnimatorState>& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(), [&](const AnimatorState& s) { return s.name == name; });
}

}  // namespace

// Parses into a local list and moves it into v only when all states and links are valid, so an
// error leaves the old states in place.
void FieldCodec<AnimatorStates>::read(const Json& j, AnimatorStates& v, FieldReader& r) {
    if (!j.is_array()) throw FieldError{"expected a list of states, got " + json_kind(j)};
    std::vector<AnimatorState> list;
    for (std::size_t i = 0; i < j.size(); ++i) {
        const Json& s = j[i];
        const std::string at = "state " + std::to_string(i) + ": ";
        if (!s.is_object()) throw FieldError{at + "expected an object with \"name\""};
        for (auto& [k, x] : s.items())
            if (k != "name" && k != "clip" && k != "speed" && k != "loop" && k != "on" && k != "next" && k != "blend")
                throw FieldError{at + "unknown key \"" + k + "\" (expected name, clip, speed, loop, on, next, blend)"};
        AnimatorState st;
        if (!s.contains("name") || !s["name"].is_string() || s["name"].get<std::string>().empty())
            throw FieldError{at + "a state needs \"name\": \"...\""};
        st.name = s["name"].get<std::string>();
        // Names must be unique because triggers, "next" and play find a state by name.
        if (has_state(list, st.name)) throw FieldError{at + "two states named \"" + st.name + "\""};
        if (s.contains("clip") && !s["clip"].is_null()) st.clip = r.assets().load<AnimationClip>(s["clip"]);
        if (s.contains("speed")) {
            if (!s["speed"].is_number() || !finite_problem(s["speed"], -1e6, 1e6).empty())
                throw FieldError{at + "\"speed\" must be a number from -1e6 to 1e6"};
            st.speed = s["speed"].get<float>();
        }
        if (s.contains("loop")) {
            if (!s["loop"].is_boolean()) throw FieldError{at + "\"loop\" must be true or false"};
            // Stored as a number, not a bool, so that a state can also leave the choice open;
            // write omits a negative value.
            st.loop = s["loop"].get<bool>() ? 1 : 0;
        }
        if (s.contains("blend")) {
            if (!s["blend"].is_number() || !finite_problem(s["blend"], 0, 1e6).empty())
                throw FieldError{at + "\"blend\" must be a number of seconds from 0"};
            st.blend = s["blend"].get<float>();
        }
        if (s.contains("next")) {
            if (!s["next"].is_string()) throw FieldError{at + "\"next\" must be a state name"};
            st.next = s["next"].get<std::string>();
        }
        if (s.contains("on")) {
            if (!s["on"].is_object()) throw FieldError{at + "\"on\" must map trigger names to state names"};
            for (auto& [trigger, target] : s["on"].items()) {
                if (!target.is_string()) throw FieldError{at + "trigger \"" + trigger + "\" must name a state"};
                st.on[trigger] = target.get<std::string>();
            }
        }
        list.push_back(std::move(st));
    }
    // Links are checked in a second pass, since a state may lead to one that is listed after it.
    for (const auto& st : list) {
        for (const auto& [trigger, target] : st.on)
            if (!has_state(list, target))
                throw FieldError{"state \"" + st.name + "\": trigger \"" + trigger + "\" leads to unknown state \"" + target +
                                 "\" (states: " + state_names(list) + ")"};
        if (!st.next.empty() && !has_state(list, st.next))
            throw FieldError{"state \"" + st.name + "\": \"next\" names unknown state \"" + st.next + "\" (states: " +
                             state_names(list) + ")"};
    }
    v.list = std::move(list);
    // Track targets are children of the animated object; they exist once the whole scene does.
    AnimatorStates* slot = &v;
    // The lambda keeps the address of v, so the field must stay where it is until the deferred
    // checks run.
    r.defer([slot](FieldReader& rr) {
        SceneObject* owner = rr.owner();
        if (!owner) return;
        for (const auto& st : slot->list) {
            if (!st.clip) continue;
            for (const auto& track : st.clip->tracks)
                if (!track.target.empty() && !owner->find(track.target))
                    throw FieldError{"state \"" + st.name + "\": clip \"" + st.clip->name + "\" animates \"" + track.target +
                                     "\", which is not a child path of \"" + owner->path() + "\""};
        }
    });
}

// Optional settings are written only when they differ from "not given", so reading the result
// yields the same states. Clips are written as their path.
Json FieldCodec<AnimatorStates>::write(const AnimatorStates& v) {
    Json out = Json::array();
    for (const auto& s : v.list) {
        Json o{{"name", s.name}, {"speed", s.speed}};
        if (s.clip) o["clip"] = s.clip->path();
        if (s.loop >= 0) o["loop"] = s.loop == 1;
        if (!s.on.empty()) o["on"] = s.on;
        if (!s.next.empty()) o["next"] = s.next;
        if (s.blend > 0) o["blend"] = s.blend;
        out.push_back(std::move(o));
    }
    return out;
}

AnimatorState* Animator::state(std::string_view name) {
    for (auto& s : states_.list)
        if (s.name == name) return &s;
    return nullptr;
}

// The pointer leads into the state list and is not valid after the list is replaced.
const AnimatorState* Animator::current() const {
    return current_ >= 0 ? &states_.list[static_cast<std::size_t>(current_)] : nullptr;
}

// Queues a trigger for advance to use. A name that no state knows is logged with the known ones
// and dropped; a name known only to other states is kept until one of them is current.
void Animator::set_trigger(std::string_view name) {
    bool known = false;
    std::set<std::string> all;
    for (const auto& s : states_.list)
        for (const auto& [t, target] : s.on) {
            all.insert(t);
            known = known || t == name;
        }
    if (!known) {
        std::string list;
        for (const auto& t : all) list += (list.empty() ? "" : ", ") + t;
        world().log().warning("Animator on \"" + object().path() + "\": no state has a trigger \"" + std::string(name) +
                              "\" (triggers: " + (list.empty() ? "none" : list) + ")");
        return;
    }
    // A trigger is queued at most once, so setting it twice before it is used causes one
    // transition.
    if (!trigger_set(name)) triggers_.emplace_back(name);
}

void Animator::reset_trigger(std::string_view name) {
    std::erase_if(triggers_, [&](const std::string& t) { return t == name; });
}

bool Animator::trigger_set(std::string_view name) const {
    return std::find(triggers_.begin(), triggers_.end(), name) != triggers_.end();
}

// Switches at once without a fade and poses immediately, so the change shows before the next
// frame. An unknown name returns false and leaves playback alone.
bool Animator::play(std::string_view name) {
    for (std::size_t i = 0; i < states_.list.size(); ++i)
        if (states_.list[i].name == name) {
            enter(static_cast<int>(i), false);
            pose();
            return true;
        }
    return false;
}

// Resolves track targets once so that pose need not search paths each frame. Bindings point at the
// tracks inside the clips, so they have to be rebuilt when the states change.
void Animator::bind() {
    bindings_.clear();
    for (const auto& st : states_.list) {
        std::vector<Binding> b;
        if (st.clip)
            for (const auto& track : st.clip->tracks)
                b.push_back({track.target.empty() ? Ref<SceneObject>(&object()) : object().find(track.target), &track});
        // Added even for a state without a clip, to keep the positions equal to the state indices.
        bindings_.push_back(std::move(b));
    }
    bound_ = true;
}

std::vector<Animator::Binding>& Animator::bindings(int state) {
    if (!bound_) bind();
    return bindings_[static_cast<std::size_t>(state)];
}

// Makes a state current from its start. The caller has to pass a valid index and pose afterwards,
// as nothing is written to the objects here.
void Animator::enter(int state, bool fade) {
    const AnimatorState& next = states_.list[static_cast<std::size_t>(state)];
    // Only one outgoing state is kept. A transition during a running fade drops the older state
    // and fades from the current one.
    if (fade && next.blend > 0 && current_ >= 0) {
        previous_ = current_;
        // Must be saved before time_ is reset below, so the outgoing clip goes on from where it
        // was.
        previous_time_ = time_;
        fade_ = 0;
        fade_length_ = next.blend;
    } else {
        previous_ = -1;
        fade_length_ = 0;
    }
    current_ = state;
    time_ = raw_time_ = 0;
    Trace& trace = world().trace();
    if (trace.enabled()) trace.emit("animator", {{"object", object().path()}, {"state", next.name}});
}

namespace {

/// Clip time of a state after `raw` seconds: wrapped when it loops, held at the ends otherwise.
float clip_time(const AnimatorState& s, float raw) {
    const float length = s.clip ? s.clip->length : 0;
    // A missing clip or a zero length has no range to wrap in, and dividing by it must be avoided.
    if (length <= 0) return 0;
    // Rounding down also handles backward play: with length 1, raw 2.25 gives 0.25 and raw -0.25
    // gives 0.75.
    if (s.loops()) return raw - std::floor(raw / length) * length;
    return std::clamp(raw, 0.0f, length);
}

}  // namespace

// Runs one step in a fixed order: clock, trigger, "next", fade, pose. At most one trigger and one
// "next" link are followed per call.
void Animator::advance(float dt) {
    if (current_ < 0) return;
    const AnimatorState* st = &states_.list[static_cast<std::size_t>(current_)];
    // raw_time_ is not wrapped or clamped, so the test for "next" can see how far the clip has run
    // past its end.
    raw_time_ += dt * speed * st->speed;

    // Triggers are tried in the order they were set, and the first one the current state reacts to
    // is used up. The others stay queued for later states.
    for (auto it = triggers_.begin(); it != triggers_.end(); ++it) {
        auto to = st->on.find(*it);
        if (to == st->on.end()) continue;
        const std::string target = to->second;
        triggers_.erase(it);
        for (std::size_t i = 0; i < states_.list.size(); ++i)
            if (states_.list[i].name == target) enter(static_cast<int>(i), true);
        st = &states_.list[static_cast<std::size_t>(current_)];
        // The erase has invalidated the iterator, so the loop has to end here.
        break;
    }
    // Looping states never follow "next", as they have no end. After a trigger this tests the
    // newly entered state.
    if (!st->loops() && st->clip && !st->next.empty() && raw_time_ >= st->clip->length) {
        const float over = raw_time_ - st->clip->length;
        const std::string target = st->next;
        for (std::size_t i = 0; i < states_.list.size(); ++i)
            if (states_.list[i].name == target) enter(static_cast<int>(i), true);
        st = &states_.list[static_cast<std::size_t>(current_)];
        // enter has set the clock to 0; the overshoot is put back so chained clips lose no time. A
        // clip of length 1 that reached 1.25 starts its successor at 0.25.
        raw_time_ = over;
    }
    time_ = clip_time(*st, raw_time_);

    if (previous_ >= 0) {
        const AnimatorState& p = states_.list[static_cast<std::size_t>(previous_)];
        // The outgoing state keeps moving at its own speed while it fades. If it was left in this
        // call, its saved time is still last frame's, so the step is added once.
        previous_time_ = clip_time(p, previous_time_ + dt * speed * p.speed);
        // The fade follows the animator's speed but not the state's: at speed 2 a blend of 0.4
        // takes 0.2 seconds.
        fade_ += dt * speed;
        if (fade_ >= fade_length_) previous_ = -1;
    }
    pose();
}

// Writes the current state's tracks to their objects, mixed with the outgoing state during a fade.
// Properties that the current clip does not animate are left as they are.
void Animator::pose() {
    if (current_ < 0) return;
    // The weight of the current state rises from 0 to 1: 0.05 seconds into a blend of 0.2 it is
    // 0.25. Without a fade it is 1.
    const float w = previous_ >= 0 && fade_length_ > 0 ? std::clamp(fade_ / fade_length_, 0.0f, 1.0f) : 1.0f;
    for (const Binding& b : bindings(current_)) {
        SceneObject* target = b.target.get();
        // A target that was not found or no longer exists is skipped, and the other tracks still
        // play.
        if (!target) continue;
        Placement& pl = target->placement();
        const AnimationClip::Track& track = *b.track;
        const Binding* from = nullptr;
        // Looks for the track of the outgoing state that drives the same property of the same
        // object. If there is none, the new value applies in full from the first frame of the
        // fade.
        if (w < 1)
            for (const Binding& pb : bindings(previous_))
                if (pb.target == b.target && pb.track->property == track.property) from = &pb;
        if (track.property == AnimationClip::Property::Rotation) {
            Quat q = AnimationClip::sample_rotation(track, time_);
            if (from) q = slerp(AnimationClip::sample_rotation(*from->track, previous_time_), q, w);
            pl.set_local_rotation(q);
        } else {
            Vec3 v = AnimationClip::sample_vector(track, time_);
            // A move from 0 to 4 at weight 0.25 gives 0 * 0.75 + 4 * 0.25 = 1.
            if (from) v = AnimationClip::sample_vector(*from->track, previous_time_) * (1 - w) + v * w;
            if (track.property == AnimationClip::Property::Position) pl.set_local_position(v);
            else pl.set_local_scale(v);
        }
    }
}

void Animator::on_create() { bind(); }

// Enabling starts over in the first state with no triggers pending, and poses at once so the
// object does not wait a frame for it.
void Animator::on_enable() {
    if (states_.list.empty()) return;
    triggers_.clear();
    enter(0, false);
    pose();
}

void Animator::on_frame() { advance(world().time().delta()); }

void Animator::set_states(AnimatorStates states) {
    states_ = std::move(states);
    fields_changed();
}

// Rebinding comes first because pose uses the bindings. Playback goes on by index, not by name, so
// after a reordering the same position in the list stays current.
void Animator::on_fields_changed() {
    bind();
    if (states_.list.empty()) {
        // Index -1 means no state; advance and pose then do nothing.
        current_ = previous_ = -1;
    } else if (current_ < 0 || current_ >= static_cast<int>(states_.list.size())) {
        // Covers the first states an empty animator gets as well as a list that has become too
        // short. enter also clears the outgoing state here.
        enter(0, false);
        pose();
    } else if (previous_ >= static_cast<int>(states_.list.size())) {
        // The current state is still valid but the outgoing one is gone, so the fade ends and the
        // current state counts in full.
        previous_ = -1;
    }
}

}  // namespace dh
