#include "events/ScriptedTrigger.h"

#include "platform/scene/registry.h"

namespace dh::events {

void ScriptedTrigger::play(const Ref<AudioSource>& source, const std::shared_ptr<AudioClip>& clip, float volume) {
    source->play_one_shot(clip, volume);
}

void ScriptedTrigger::swing(const Ref<SceneObject>& door) {
    SceneObject& target = *door;
    // The door's swing is its operation "Open", run on the first behaviour of the object that
    // declares one.
    for (const auto& c : target.components()) {
        if (const OperationInfo* open = c->type().operation("Open")) {
            open->call(*c);
            return;
        }
    }
    throw MissingReference{"a door behaviour on the Door object"};
}

}  // namespace dh::events
