#pragma once
// The animation controller: named states, each playing a transform clip at its own playback
// speed, and a state machine moved by named triggers. Scene name "Animator":
//
//   {"type": "Animator", "states": [
//      {"name": "Idle", "clip": "animations/spider_idle.json", "on": {"Walk": "Walk"}},
//      {"name": "Walk", "clip": "animations/spider_walk.json", "speed": 1.5, "blend": 0.2}]}
//
// The first state is the entry state, entered whenever the animator becomes live. A trigger
// stays set until a state that has a transition for it is current; taking the transition uses
// the trigger up. A state whose clip does not loop may name a "next" state entered when the clip
// ends. "blend" (seconds) cross-fades into a state. State and track names are checked when the
// scene loads.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/anim/animation_clip.h"
#include "platform/scene/component.h"
#include "platform/scene/fields.h"

namespace dh {

/// One state of an animator.
struct AnimatorState {
    std::string name;
    std::shared_ptr<AnimationClip> clip;
    /// Playback speed of the state's clip: 1 plays it in real length, 0 holds it.
    float speed = 1;
    /// Overrides the clip's own looping when set in the scene.
    int loop = -1;  // -1: the clip's, 0: no, 1: yes
    /// trigger name -> state entered when it fires in this state
    std::map<std::string, std::string> on;
    /// Entered when a clip that does not loop reaches its end; empty: hold the last pose.
    std::string next;
    /// Cross-fade into this state, in seconds.
    float blend = 0;

    bool loops() const { return loop < 0 ? (clip ? clip->loop : true) : loop == 1; }
};

/// The states of an animator, checked together (names unique, transitions to known states).
struct AnimatorStates {
    std::vector<AnimatorState> list;
};

template <>
struct FieldCodec<AnimatorStates> {
    static void read(const Json& j, AnimatorStates& v, FieldReader& r);
    static Json write(const AnimatorStates& v);
    static std::string type_name() { return "list of animator states"; }
};

class Animator : public Component {
    AnimatorStates states_;

public:
    /// Multiplies every state's speed.
    float speed = 1;

    static constexpr auto fields = std::tuple{field("states", &Animator::states_), field("speed", &Animator::speed)};

    const AnimatorStates& states() const { return states_; }
    /// New states, bound again at once (see on_fields_changed).
    void set_states(AnimatorStates states);

    /// The state of this name, or nullptr; its `speed` may be changed while it plays.
    AnimatorState* state(std::string_view name);
    /// The current state; nullptr when the animator has none.
    const AnimatorState* current() const;
    /// Seconds into the current state's clip (wrapped for looping clips).
    float state_time() const { return time_; }

    /// Sets a trigger; an unknown name logs a warning naming the valid ones.
    void set_trigger(std::string_view name);
    void reset_trigger(std::string_view name);
    bool trigger_set(std::string_view name) const;
    /// Enters a state at once, without a fade; false when there is none of that name.
    bool play(std::string_view name);

    /// Advances by dt seconds of game time and poses the objects (the every-frame hook does
    /// this with the frame time).
    void advance(float dt);

    void on_create() override;
    void on_enable() override;
    void on_frame() override;
    /// States written by name or by `set_states` are bound again; a state still in the list
    /// plays on, else the first state is entered.
    void on_fields_changed() override;

private:
    struct Binding {
        Ref<SceneObject> target;
        const AnimationClip::Track* track;
    };
    void enter(int state, bool fade);
    void bind();
    void pose();
    std::vector<Binding>& bindings(int state);

    int current_ = -1;
    float time_ = 0;
    float raw_time_ = 0;
    int previous_ = -1;
    float previous_time_ = 0;
    float fade_ = 0, fade_length_ = 0;
    std::vector<std::string> triggers_;
    std::vector<std::vector<Binding>> bindings_;
    bool bound_ = false;
};

}  // namespace dh
