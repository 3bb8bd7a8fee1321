#pragma once
// Runs the lifecycle hooks: activation and deactivation of object trees, pending first-frame
// hooks, the every-frame, late and GUI passes, trigger callbacks and destruction. Every hook
// runs inside the one guard that turns a MissingReference into the end of that hook.

#include <cstdint>
#include <exception>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/scene/ref.h"

namespace dh {

class World;
class SceneObject;

class Lifecycle {
public:
    explicit Lifecycle(World& world) : world_(world) {}

    /// `root` just became active in the scene: creation and enable hooks run now, in tree
    /// order, after the whole tree is marked active; first-frame hooks are queued.
    void activate(SceneObject& root);
    /// The same for several trees at once (a scene's roots): all are marked before any hook.
    void activate(std::span<SceneObject* const> roots);
    /// `root` just stopped being active in the scene.
    void deactivate(SceneObject& root);
    /// One component was switched on or off on an active object.
    void start_component(Component& c);
    void stop_component(Component& c);

    void run_pending_starts();
    void run_frame();
    void run_late_frame();
    void run_gui();
    void trigger_enter(SceneObject& trigger_object, Collider& other);
    void trigger_exit(SceneObject& trigger_object, Collider& other);

    /// Destruction of a whole tree: deactivation, destroy hooks, routines dropped.
    void tear_down(SceneObject& root);

    /// Runs f() as hook `hook` of `c`; a MissingReference or other error ends it and is reported.
    template <class F>
    void guard(Component& c, const char* hook, F&& f) {
        try {
            f();
        } catch (const MissingReference& e) {
            report_missing(c, hook, e);
        } catch (const std::exception& e) {
            report_error(c, hook, e.what());
        }
    }
    void report_missing(Component& c, const char* hook, const MissingReference& e);
    void report_error(Component& c, const char* hook, const char* what);

    std::size_t frame_count() const { return frame_.size(); }
    std::size_t pending_starts() const { return pending_.size(); }

private:
    void mark_tree(SceneObject& o);
    void deactivate_tree(SceneObject& o);
    void add_to_lists(Component& c);
    void remove_from_lists(Component& c);
    void destroy_hooks(SceneObject& o);
    static void compact(std::vector<Component*>& list, std::int32_t Component::*slot);

    World& world_;
    std::vector<Handle> pending_;
    std::vector<SceneObject*> activating_;
    std::vector<Component*> frame_, late_, gui_;
    bool frame_dirty_ = false, late_dirty_ = false, gui_dirty_ = false;
    std::set<std::tuple<std::uint32_t, std::uint32_t, const char*, const char*>> reported_;
};

}  // namespace dh
