/*
 * Volume is handed on unclamped, so callers can pass scales above 1, and a door's routine is
 * started on the trigger rather than on the door.
 */
#include "events/ScriptedTrigger.h"

#include "interaction/Door.h"

namespace dh::events {

void ScriptedTrigger::play(const Ref<AudioSource>& source, const std::shared_ptr<AudioClip>& clip, float volume) {
    source->play_one_shot(clip, volume);
}

void ScriptedTrigger::swing(const Ref<SceneObject>& door) { start(door->get<interaction::Door>()->Open()); }

}  // namespace dh::events
