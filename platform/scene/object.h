#pragma once
// A scene object: name, tag, layer, active flag, placement, children and components.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/placement.h"
#include "platform/scene/ref.h"

namespace dh {

class Scene;
class World;

class SceneObject : public Object {
public:
    SceneObject(Scene& scene, std::string name);
    ~SceneObject() override;

    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void set_tag(std::string tag) { tag_ = std::move(tag); }
    int layer() const { return layer_; }
    void set_layer(int layer) { layer_ = layer; }

    /// The object's own switch.
    bool active_self() const { return active_self_; }
    /// Active in the scene: it and every ancestor are switched on, and it is not a stored template.
    bool active_in_scene() const { return active_in_scene_; }
    /// Switches the object on or off; hooks of the objects whose state changes run at once.
    void set_active(bool on);

    Scene& scene() const { return *scene_; }
    World& world() const;
    Placement& placement() { return placement_; }
    const Placement& placement() const { return placement_; }

    SceneObject* parent() const { return parent_; }
    const std::vector<std::unique_ptr<SceneObject>>& children() const { return children_; }
    /// Direct child by name (active or not); empty when there is none.
    Ref<SceneObject> child(std::string_view name) const;
    /// Descendant by a child path "a/b/c"; empty when any step is missing.
    Ref<SceneObject> find(std::string_view path) const;
    /// Slash-separated path from the scene root, for messages.
    std::string path() const;

    /// Attaches a new component; its hooks run as for one loaded with the object.
    template <class T>
    T& add() {
        return static_cast<T&>(add_component(make_component<T>()));
    }
    /// The first component of kind T (or derived from it), in attachment order.
    template <class T>
    Ref<T> get() const {
        for (const auto& c : components_)
            if (auto* p = dynamic_cast<T*>(c.get())) return Ref<T>(p);
        return Ref<T>(nullptr, kind_label<T>());
    }
    /// Every component of kind T, in attachment order; an element past the end reads as missing.
    template <class T>
    RefList<T> get_all() const {
        RefList<T> out;
        out.set_label(kind_label<T>());
        for (const auto& c : components_)
            if (auto* p = dynamic_cast<T*>(c.get())) out.emplace_back(p);
        return out;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    /// True once destroy was asked for; the object goes at the end of the frame.
    bool destroy_pending() const { return destroy_pending_; }

    // Engine internals, used by the scene, the loader and the lifecycle.
    Component& add_component(std::unique_ptr<Component> c);
    SceneObject& adopt(std::unique_ptr<SceneObject> child, std::size_t index = SIZE_MAX);
    std::unique_ptr<SceneObject> release(SceneObject& child);
    void set_active_silently(bool on) { active_self_ = on; }
    void set_active_in_scene_flag(bool on) { active_in_scene_ = on; }
    void mark_destroy_pending();

    template <class T>
    static std::unique_ptr<Component> make_component();

private:
    friend class Scene;
    void set_scene_tree(Scene& scene);
    template <class T>
    static const char* kind_label();

    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool active_self_ = true;
    bool active_in_scene_ = false;
    bool destroy_pending_ = false;
    Scene* scene_;
    SceneObject* parent_ = nullptr;
    Placement placement_;
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace dh

#include "platform/scene/registry.h"

namespace dh {

template <class T>
std::unique_ptr<Component> SceneObject::make_component() {
    return ComponentRegistry::instance().of<T>().create();
}

template <class T>
const char* SceneObject::kind_label() {
    static const char* label = intern(std::string("component ") + detail::kind_name(typeid(T)));
    return label;
}

}  // namespace dh
