/*
 * Passes a behaviour's timed calls, routines and service lookups on to its world. A call given by
 * name is first looked up among the operations of the component's type; an unknown name ends in an
 * error log, not an exception, so the game goes on. A found operation goes through schedule(),
 * where a period of 0 means a single call. Everything here needs world(), so none of it may be
 * used before the component has been given its world, for example in a constructor.
 */
#include "platform/scene/behaviour.h"

#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace dh {

// Without a routine the world is not touched, so a behaviour that was never attached, whose world
// pointer is still null, can be destroyed.
Behaviour::~Behaviour() {
    if (routines_) world().scheduler().drop_routines(*this);
}

void Behaviour::invoke(std::string_view name, double delay) {
    if (const OperationInfo* op = type().operation(name)) {
        schedule(*op, delay, 0);
        return;
    }
    log().error(type().name + " on \"" + object().path() + "\" has no operation \"" + std::string(name) +
                "\" (operations: " + type().operation_names() + "); nothing scheduled");
}

void Behaviour::invoke_repeating(std::string_view name, double first, double period) {
    const OperationInfo* op = type().operation(name);
    if (!op) {
        log().error(type().name + " on \"" + object().path() + "\" has no operation \"" + std::string(name) +
                    "\" (operations: " + type().operation_names() + "); nothing scheduled");
        return;
    }
    if (period <= 0) {
        log().error(type().name + ": repeating call \"" + std::string(name) + "\" needs a period above 0");
        return;
    }
    schedule(*op, first, period);
}

void Behaviour::cancel_invokes() { world().scheduler().cancel_calls(*this); }

RoutineId Behaviour::start(Routine routine) { return world().scheduler().start(*this, std::move(routine)); }

void Behaviour::stop(RoutineId id) { world().scheduler().stop(id); }

Time& Behaviour::time() const { return world().time(); }
Input& Behaviour::input() const { return world().input(); }
Preferences& Behaviour::prefs() const { return world().prefs(); }
Log& Behaviour::log() const { return world().log(); }
Random& Behaviour::random() const { return world().random(); }
SceneManager& Behaviour::scenes() const { return world().scenes(); }
Application& Behaviour::app() const { return world().app(); }

}  // namespace dh
