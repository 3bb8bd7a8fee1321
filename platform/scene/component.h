#pragma once
// A component attached to a scene object. Behaviours and the engine's own components (colliders,
// audio sources, lights, ...) share these hooks; the engine calls only the hooks a type overrides.

#include <cstdint>

#include "platform/scene/handle.h"
#include "platform/scene/ref.h"

namespace dh {

class SceneObject;
class World;
class Collider;
struct ComponentType;

/// Which hooks a component type overrides; computed once per type at registration.
enum HookBits : std::uint32_t {
    kHookCreate = 1u << 0,
    kHookFirstFrame = 1u << 1,
    kHookFrame = 1u << 2,
    kHookLateFrame = 1u << 3,
    kHookEnable = 1u << 4,
    kHookDisable = 1u << 5,
    kHookTriggerEnter = 1u << 6,
    kHookTriggerExit = 1u << 7,
    kHookGui = 1u << 8,
    kHookDestroy = 1u << 9,
};

class Component : public Object {
public:
    ~Component() override;

    SceneObject& object() const { return *object_; }
    World& world() const { return *world_; }
    const ComponentType& type() const { return *type_; }

    /// The component's own switch; it runs hooks only when enabled and its object is active.
    bool enabled() const { return enabled_; }
    void set_enabled(bool on);
    /// Enabled and on an object that is active in the scene.
    bool active_and_enabled() const;

    /// Lifecycle hooks, neutral by default.
    virtual void on_create() {}
    virtual void on_first_frame() {}
    virtual void on_frame() {}
    virtual void on_late_frame() {}
    virtual void on_enable() {}
    virtual void on_disable() {}
    virtual void on_trigger_enter(Collider& /*other*/) {}
    virtual void on_trigger_exit(Collider& /*other*/) {}
    virtual void on_gui() {}
    /// Runs when the component or its object is destroyed or its scene is unloaded.
    virtual void on_destroy() {}
    /// The change hook: runs after a scene-set field was written at run time (by a setter or by
    /// name), on a live component only. A component that keeps state built from its fields (a
    /// physics shape, a mesh) marks it here to be built again before its next use.
    virtual void on_fields_changed() {}

    /// Called by every write of a scene-set field at run time: runs the change hook now when the
    /// component is live, else right after its `on_enable` when it is next switched on. Before
    /// `on_create` it does nothing: creation reads every field anyway.
    void fields_changed() {
        if (live_) on_fields_changed();
        else if (created_) fields_stale_ = true;
    }

private:
    friend class SceneObject;
    friend class Lifecycle;
    friend class ComponentRegistry;
    friend struct ComponentType;

    SceneObject* object_ = nullptr;
    World* world_ = nullptr;  // the object's, kept here for the hot paths (timed work)
    const ComponentType* type_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;   // on_create has run
    bool started_ = false;   // on_first_frame has run
    bool live_ = false;      // enable hook ran and no disable since
    bool start_pending_ = false;
    bool fields_stale_ = false;  // a field changed while switched off
    std::int32_t frame_slot_ = -1;
    std::int32_t late_slot_ = -1;
    std::int32_t gui_slot_ = -1;
};

}  // namespace dh
