#pragma once
// What every scripted trigger of the house shares: any body that enters the volume fires it (the
// collider is never looked at), objects are switched on and off, sounds are one-shot plays of a
// scene-set clip on a scene-set source, progress keys go through the preference store, and door
// swings run as routines of the trigger itself. Later steps are the behaviour's own operations,
// scheduled with invoke<>() on the game clock: frozen at time scale 0, kept when the trigger's
// object is switched off, dropped when the scene is replaced. Every helper dereferences its
// reference first, so an empty one ends the hook at that step and the steps after it, fire-once
// flags included, do not happen.

#include <cstdint>
#include <memory>

#include "core/preference_keys.h"
#include "platform/audio/audio_source.h"
#include "platform/scene/behaviour.h"

namespace dh::events {

class ScriptedTrigger : public Behaviour {
public:
    /// Any body fires the trigger.
    void on_trigger_enter(Collider& /*body*/) final { on_enter(); }

protected:
    /// What the trigger does when a body enters its volume.
    virtual void on_enter() = 0;

    /// Switches a scene-set object on; an object already on stays as it is.
    static void show(const Ref<SceneObject>& object) { object->set_active(true); }
    /// Switches a scene-set object off.
    static void hide(const Ref<SceneObject>& object) { object->set_active(false); }
    /// One-shot play of `clip` on `source` at `volume`, over whatever the source plays.
    static void play(const Ref<AudioSource>& source, const std::shared_ptr<AudioClip>& clip, float volume);
    /// Starts the swing `Open` of the Door behaviour on `door` as a routine of this trigger; a
    /// swing toggles the door.
    void swing(const Ref<SceneObject>& door);

    /// True when the stored key reads exactly 1.
    bool raised(core::IntKey key) const { return core::get(prefs(), key) == 1; }
    std::int32_t read(core::IntKey key) const { return core::get(prefs(), key); }
    void write(core::IntKey key, std::int32_t value) const { core::set(prefs(), key, value); }
    void write(core::FloatKey key, float value) const { core::set(prefs(), key, value); }
};

}  // namespace dh::events
