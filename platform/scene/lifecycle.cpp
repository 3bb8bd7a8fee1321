/*
 * Runs component hooks as objects and components switch on, run and go away. Activation marks
 * whole trees first, then starts their components one by one; a component that has not had its
 * first frame waits in a queue of handles, and run_pending_starts moves it into the lists that the
 * frame, late and GUI passes walk. Those lists hold raw pointers, and each component keeps its own
 * slot in them, so leaving a list only blanks an entry and a pass closes the gaps when it ends.
 */
#include "platform/scene/lifecycle.h"

#include "platform/scene/behaviour.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace dh {

void Lifecycle::activate(SceneObject& root) {
    SceneObject* roots[] = {&root};
    activate(roots);
}

void Lifecycle::activate(std::span<SceneObject* const> roots) {
    // Every object of the trees is active before the first hook runs, so a creation hook can
    // find objects that come later in the file. Nested activations (a hook switching something
    // on) append behind and truncate back to where they started.
    const std::size_t begin = activating_.size();
    for (SceneObject* root : roots)
        if (root->active_self() && !root->active_in_scene()) mark_tree(*root);
    const std::size_t end = activating_.size();
    for (std::size_t k = begin; k < end; ++k) {
        SceneObject& o = *activating_[k];
        // Indexing with a fresh size check survives a hook that adds components. An enabled one
        // added here was already started by add_component, so start_component returns at its live_
        // check.
        for (std::size_t i = 0; i < o.components().size(); ++i) {
            if (!o.active_in_scene()) break;  // a hook switched it off again
            Component& c = *o.components()[i];
            if (c.enabled()) start_component(c);
        }
    }
    activating_.resize(begin);
}

// Parents go in before their children, so hooks later run from the top down. A child whose own
// switch is off is left out together with everything below it.
void Lifecycle::mark_tree(SceneObject& o) {
    o.set_active_in_scene_flag(true);
    if (world_.trace().enabled()) world_.trace().emit("active", {{"object", o.path()}, {"active", true}});
    activating_.push_back(&o);
    for (std::size_t i = 0; i < o.children().size(); ++i) {
        SceneObject& child = *o.children()[i];
        if (child.active_self() && !child.active_in_scene()) mark_tree(child);
    }
}

void Lifecycle::deactivate(SceneObject& root) {
    if (!root.active_in_scene()) return;
    deactivate_tree(root);
}

void Lifecycle::deactivate_tree(SceneObject& o) {
    // The flag drops before any hook runs, so a component asking active_and_enabled inside
    // on_disable gets false.
    o.set_active_in_scene_flag(false);
    if (world_.trace().enabled()) world_.trace().emit("active", {{"object", o.path()}, {"active", false}});
    for (std::size_t i = 0; i < o.components().size(); ++i) stop_component(*o.components()[i]);
    for (std::size_t i = 0; i < o.children().size(); ++i) {
        SceneObject& child = *o.children()[i];
        if (child.active_in_scene()) deactivate_tree(child);
    }
}

void Lifecycle::start_component(Component& c) {
    const std::uint32_t hooks = c.type().hooks;
    if (!c.created_) {
        // Set before the hook, so a nested start from inside on_create cannot run the hook again.
        c.created_ = true;
        if (hooks & kHookCreate) guard(c, "on_create", [&] { c.on_create(); });
        if (!c.active_and_enabled()) return;
    }
    // Already live also when on_create switched the component off and on, since the nested call
    // did the rest.
    if (c.live_) return;
    c.live_ = true;
    if (hooks & kHookEnable) guard(c, "on_enable", [&] { c.on_enable(); });
    if (c.fields_stale_ && c.live_) {
        c.fields_stale_ = false;
        guard(c, "on_fields_changed", [&] { c.on_fields_changed(); });
    }
    if (!c.live_ || !c.active_and_enabled()) return;
    // A component that had its first frame rejoins the passes at once; the pending flag keeps
    // others to one queue entry.
    if (c.started_) {
        add_to_lists(c);
    } else if (!c.start_pending_) {
        c.start_pending_ = true;
        pending_.push_back(c.handle());
    }
}

void Lifecycle::stop_component(Component& c) {
    if (!c.live_) return;
    c.live_ = false;
    remove_from_lists(c);
    if (c.type().hooks & kHookDisable) guard(c, "on_disable", [&] { c.on_disable(); });
}

void Lifecycle::run_pending_starts() {
    // Objects switched on by a first-frame hook get theirs in this same pass.
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        // The queue stores handles because a component may be destroyed while it waits; one that
        // no longer resolves is skipped.
        auto* c = static_cast<Component*>(ObjectTable::get(pending_[i]));
        if (!c) continue;
        // Cleared before the checks, so a component switched off while waiting can be queued again
        // when it comes back.
        c->start_pending_ = false;
        if (c->started_ || !c->live_ || !c->active_and_enabled()) continue;
        c->started_ = true;
        if (c->type().hooks & kHookFirstFrame) guard(*c, "on_first_frame", [&] { c->on_first_frame(); });
        if (c->live_ && c->active_and_enabled()) add_to_lists(*c);
    }
    pending_.clear();
}

void Lifecycle::add_to_lists(Component& c) {
    const std::uint32_t hooks = c.type().hooks;
    if ((hooks & kHookFrame) && c.frame_slot_ < 0) {
        c.frame_slot_ = static_cast<std::int32_t>(frame_.size());
        frame_.push_back(&c);
    }
    if ((hooks & kHookLateFrame) && c.late_slot_ < 0) {
        c.late_slot_ = static_cast<std::int32_t>(late_.size());
        late_.push_back(&c);
    }
    if ((hooks & kHookGui) && c.gui_slot_ < 0) {
        c.gui_slot_ = static_cast<std::int32_t>(gui_.size());
        gui_.push_back(&c);
    }
}

// Blanking an entry instead of erasing it keeps the other components' slots right and lets a
// running pass go on by index.
void Lifecycle::remove_from_lists(Component& c) {
    if (c.frame_slot_ >= 0) {
        frame_[static_cast<std::size_t>(c.frame_slot_)] = nullptr;
        c.frame_slot_ = -1;
        frame_dirty_ = true;
    }
    if (c.late_slot_ >= 0) {
        late_[static_cast<std::size_t>(c.late_slot_)] = nullptr;
        c.late_slot_ = -1;
        late_dirty_ = true;
    }
    if (c.gui_slot_ >= 0) {
        gui_[static_cast<std::size_t>(c.gui_slot_)] = nullptr;
        c.gui_slot_ = -1;
        gui_dirty_ = true;
    }
}

// Closes the gaps in order: A, blank, C becomes A, C, and C's slot goes from 2 to 1.
void Lifecycle::compact(std::vector<Component*>& list, std::int32_t Component::*slot) {
    std::size_t w = 0;
    for (Component* c : list) {
        if (!c) continue;
        c->*slot = static_cast<std::int32_t>(w);
        list[w++] = c;
    }
    list.resize(w);
}

void Lifecycle::run_frame() {
    // Components that join during the pass start with the next frame.
    const std::size_t n = frame_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = frame_[i];
        if (!c) continue;
        try {
            c->on_frame();
        } catch (const MissingReference& e) {
            report_missing(*c, "on_frame", e);
        } catch (const std::exception& e) {
            report_error(*c, "on_frame", e.what());
        }
    }
    // Gaps close only after the loop; doing it earlier would shift entries under the running
    // index.
    if (frame_dirty_) {
        compact(frame_, &Component::frame_slot_);
        frame_dirty_ = false;
    }
}

void Lifecycle::run_late_frame() {
    const std::size_t n = late_.size();
    for (std::size_t i = 0; i < n; ++i)
        if (Component* c = late_[i]) guard(*c, "on_late_frame", [c] { c->on_late_frame(); });
    if (late_dirty_) {
        compact(late_, &Component::late_slot_);
        late_dirty_ = false;
    }
}

void Lifecycle::run_gui() {
    const std::size_t n = gui_.size();
    for (std::size_t i = 0; i < n; ++i)
        if (Component* c = gui_[i]) guard(*c, "on_gui", [c] { c->on_gui(); });
    if (gui_dirty_) {
        compact(gui_, &Component::gui_slot_);
        gui_dirty_ = false;
    }
}

// Only live components hear of it, checked one by one, so one switched off by an earlier hook in
// this loop is left out.
void Lifecycle::trigger_enter(SceneObject& o, Collider& other) {
    for (std::size_t i = 0; i < o.components().size(); ++i) {
        Component& c = *o.components()[i];
        if (c.live_ && (c.type().hooks & kHookTriggerEnter))
            guard(c, "on_trigger_enter", [&] { c.on_trigger_enter(other); });
    }
}

void Lifecycle::trigger_exit(SceneObject& o, Collider& other) {
    for (std::size_t i = 0; i < o.components().size(); ++i) {
        Component& c = *o.components()[i];
        if (c.live_ && (c.type().hooks & kHookTriggerExit))
            guard(c, "on_trigger_exit", [&] { c.on_trigger_exit(other); });
    }
}

void Lifecycle::tear_down(SceneObject& root) {
    // Disable hooks of the whole tree run before its first destroy hook.
    if (root.active_in_scene()) deactivate_tree(root);
    destroy_hooks(root);
}

void Lifecycle::destroy_hooks(SceneObject& o) {
    for (std::size_t i = 0; i < o.children().size(); ++i) destroy_hooks(*o.children()[i]);
    for (std::size_t i = 0; i < o.components().size(); ++i) {
        Component& c = *o.components()[i];
        // The lists hold raw pointers, so no entry may outlast the component.
        remove_from_lists(c);
        if (auto* b = dynamic_cast<Behaviour*>(&c)) world_.scheduler().drop_routines(*b);
        // A component whose creation step never ran gets no destroy hook.
        if (c.created_ && (c.type().hooks & kHookDestroy)) guard(c, "on_destroy", [&] { c.on_destroy(); });
    }
}

void Lifecycle::report_missing(Component& c, const char* hook, const MissingReference& e) {
    if (!world_.app().is_development()) return;
    auto key = std::make_tuple(c.handle().index, c.handle().generation, hook, e.label);
    // One warning per component, hook and label. The set compares the two texts by address, so a
    // label must keep one address per text, as intern gives it.
    if (!reported_.insert(key).second) return;
    world_.log().warning("missing reference in " + c.type().name + "." + hook + " on \"" + c.object().path() +
                         "\": " + e.label);
}

void Lifecycle::report_error(Component& c, const char* hook, const char* what) {
    world_.log().error("error in " + c.type().name + "." + hook + " on \"" + c.object().path() + "\": " + what);
}

}  // namespace dh
