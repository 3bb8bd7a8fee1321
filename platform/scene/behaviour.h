#pragma once
// Base of the game's behaviours: a component with timed work (delayed and repeating calls of
// its own operations, timed routines) and short paths to the engine services. Game code includes
// this header for everything the engine offers a behaviour.

#include <string_view>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/fields.h"
#include "platform/scene/routine.h"
#include "platform/scene/world.h"

namespace dh {

class Behaviour : public Component {
public:
    ~Behaviour() override;

    /// Runs the operation named `op` after `delay` seconds of game time. An unknown name is
    /// logged as an error naming this behaviour and the valid operations; nothing is scheduled.
    void invoke(std::string_view op, double delay);
    /// Runs the named operation after `first` seconds, then every `period` seconds.
    void invoke_repeating(std::string_view op, double first, double period);
    /// The same, by member pointer: `invoke<&Door::close>(2.0)`; a typo does not compile.
    template <auto Fn>
    void invoke(double delay);
    template <auto Fn>
    void invoke_repeating(double first, double period);
    /// Drops this behaviour's pending delayed and repeating calls.
    void cancel_invokes();

    /// Starts a timed routine owned by this behaviour; it runs now up to its first wait.
    RoutineId start(Routine routine);
    /// Ends one of this behaviour's routines.
    void stop(RoutineId id);

    Time& time() const;
    Input& input() const;
    Preferences& prefs() const;
    Log& log() const;
    Random& random() const;
    SceneManager& scenes() const;
    Application& app() const;

private:
    friend class Scheduler;
    void schedule(const OperationInfo& op, double first, double period) {
        if (period > 0) world().scheduler().call_repeating(*this, op, first, period);
        else world().scheduler().call_later(*this, op, first);
    }
    std::uint32_t routines_ = 0;  // the scheduler slot of its latest routine, the head of its list (0: none)
};

namespace detail {
template <class F>
struct member_class;
template <class C>
struct member_class<void (C::*)()> {
    using type = C;
};
}  // namespace detail

template <auto Fn>
void Behaviour::invoke(double delay) {
    using C = typename detail::member_class<decltype(Fn)>::type;
    schedule(operation_of<C, Fn>(), delay, 0);
}

template <auto Fn>
void Behaviour::invoke_repeating(double first, double period) {
    using C = typename detail::member_class<decltype(Fn)>::type;
    schedule(operation_of<C, Fn>(), first, period);
}

}  // namespace dh
