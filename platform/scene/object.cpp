/*
 * Keeps the tree of scene objects and the ownership in it: a scene owns its roots, and an object
 * owns its children and components. Moving an object means taking it out with release or
 * release_root and handing it to adopt or adopt_root, which fix its parent and scene and then
 * compare its active flag with what the new place calls for. Only a difference calls the
 * lifecycle, so hooks run just for a real change of state.
 */
#include "platform/scene/object.h"

#include <algorithm>
#include <unordered_set>

#include "platform/scene/object_path.h"
#include "platform/scene/scene.h"
#include "platform/scene/world.h"

namespace dh {

const char* intern(std::string_view text) {
    // Entries are never removed and the set's elements do not move when it grows, so a returned
    // pointer lasts and equal texts share one.
    static std::unordered_set<std::string> pool;
    return pool.emplace(text).first->c_str();
}

SceneObject::SceneObject(Scene& scene, std::string name)
    : name_(std::move(name)), scene_(&scene), placement_(*this) {}

SceneObject::~SceneObject() {
    // Children first, then components, each in reverse order of creation.
    while (!children_.empty()) children_.pop_back();
    while (!components_.empty()) components_.pop_back();
}

World& SceneObject::world() const { return scene_->world(); }

void SceneObject::set_active(bool on) {
    if (active_self_ == on) return;
    active_self_ = on;
    // A root has no parent, so the scene's live state stands in. Under an inactive parent only the
    // switch is stored, and a later activation of the parent reads it.
    bool parent_active = parent_ ? parent_->active_in_scene_ : scene_->live();
    if (!parent_active) return;
    if (on) world().lifecycle().activate(*this);
    else world().lifecycle().deactivate(*this);
}

Ref<SceneObject> SceneObject::child(std::string_view name) const {
    for (const auto& c : children_)
        if (c->name_ == name) return Ref<SceneObject>(c.get());
    return Ref<SceneObject>(nullptr, intern("child \"" + std::string(name) + "\" of \"" + name_ + "\""));
}

Ref<SceneObject> SceneObject::find(std::string_view path) const {
    if (SceneObject* at = find_child_path(*this, path)) return Ref<SceneObject>(at);
    return Ref<SceneObject>(nullptr, intern("child path \"" + std::string(path) + "\" under \"" + name_ + "\""));
}

std::string SceneObject::path() const {
    return parent_ ? parent_->path() + "/" + name_ : name_;
}

Component& SceneObject::add_component(std::unique_ptr<Component> c) {
    c->object_ = this;
    c->world_ = &world();
    // Moving the owner does not move the component, so this reference outlives the push. Attaching
    // comes before starting, so the create hook finds it in the list.
    Component& ref = *c;
    components_.push_back(std::move(c));
    if (active_in_scene_ && ref.enabled_) world().lifecycle().start_component(ref);
    return ref;
}

void SceneObject::set_scene_tree(Scene& scene) {
    scene_ = &scene;
    for (auto& c : children_) c->set_scene_tree(scene);
}

SceneObject& SceneObject::adopt(std::unique_ptr<SceneObject> child, std::size_t index) {
    child->parent_ = this;
    // The whole subtree must know its new scene before hooks run below.
    if (child->scene_ != scene_) child->set_scene_tree(*scene_);
    SceneObject& ref = *child;
    if (index >= children_.size()) children_.push_back(std::move(child));
    else children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
    bool should = active_in_scene_ && ref.active_self_;
    if (should && !ref.active_in_scene_) world().lifecycle().activate(ref);
    else if (!should && ref.active_in_scene_) world().lifecycle().deactivate(ref);
    return ref;
}

// The active flag is left as it was; adopt needs it to tell whether the state changes. An object
// that is not a direct child gives null.
std::unique_ptr<SceneObject> SceneObject::release(SceneObject& child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& p) { return p.get() == &child; });
    if (it == children_.end()) return nullptr;
    std::unique_ptr<SceneObject> out = std::move(*it);
    children_.erase(it);
    out->parent_ = nullptr;
    return out;
}

void SceneObject::mark_destroy_pending() { destroy_pending_ = true; }

Component::~Component() = default;

void Component::set_enabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Off an active object only the flag changes; activation reads it later.
    if (!object_ || !object_->active_in_scene()) return;
    if (on) world().lifecycle().start_component(*this);
    else world().lifecycle().stop_component(*this);
}

bool Component::active_and_enabled() const { return enabled_ && object_ && object_->active_in_scene(); }

Scene::Scene(World& world, std::string name, std::string file, int index)
    : world_(&world), name_(std::move(name)), file_(std::move(file)), index_(index) {}

Scene::~Scene() {
    while (!roots_.empty()) roots_.pop_back();
}

SceneObject& Scene::adopt_root(std::unique_ptr<SceneObject> o, std::size_t index) {
    o->parent_ = nullptr;
    o->set_scene_tree(*this);
    SceneObject& ref = *o;
    if (index >= roots_.size()) roots_.push_back(std::move(o));
    else roots_.insert(roots_.begin() + static_cast<std::ptrdiff_t>(index), std::move(o));
    // A root can be active only while the scene is live.
    bool should = live_ && ref.active_self();
    if (should && !ref.active_in_scene()) world_->lifecycle().activate(ref);
    else if (!should && ref.active_in_scene()) world_->lifecycle().deactivate(ref);
    return ref;
}

std::unique_ptr<SceneObject> Scene::release_root(SceneObject& o) {
    auto it = std::find_if(roots_.begin(), roots_.end(), [&](const auto& p) { return p.get() == &o; });
    if (it == roots_.end()) return nullptr;
    std::unique_ptr<SceneObject> out = std::move(*it);
    roots_.erase(it);
    return out;
}

namespace {
std::size_t count_tree(const SceneObject& o) {
    // The object itself counts, so one with two leaf children gives 3.
    std::size_t n = 1;
    for (const auto& c : o.children()) n += count_tree(*c);
    return n;
}
}  // namespace

std::size_t Scene::object_count() const {
    std::size_t n = 0;
    for (const auto& r : roots_) n += count_tree(*r);
    return n;
}

}  // namespace dh
