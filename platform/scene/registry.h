#pragma once
// The one list of component kinds scene files may name, with their fields and operations.

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/fields.h"

namespace dh {

struct ComponentType {
    std::string name;
    std::type_index type;
    std::unique_ptr<Component> (*factory)();
    const std::vector<FieldInfo>* fields;
    const std::vector<OperationInfo>* operations;
    std::uint32_t hooks;

    std::unique_ptr<Component> create() const;
    const FieldInfo* field(std::string_view n) const;
    const OperationInfo* operation(std::string_view n) const;
    /// Comma-separated names, for messages.
    std::string field_names() const;
    std::string operation_names() const;
};

/// Writes the declared field `name` of `c` from data at run time, as a scene file would give it,
/// and runs the component's change hook (Component::fields_changed). Throws FieldError naming the
/// kind, the field and the problem; the field then keeps its value.
void set_field(Component& c, std::string_view name, const Json& value);

template <class T>
constexpr std::uint32_t hooks_of() {
    using Hook = void (Component::*)();
    using TriggerHook = void (Component::*)(Collider&);
    std::uint32_t m = 0;
    if (!std::is_same_v<decltype(&T::on_create), Hook>) m |= kHookCreate;
    if (!std::is_same_v<decltype(&T::on_first_frame), Hook>) m |= kHookFirstFrame;
    if (!std::is_same_v<decltype(&T::on_frame), Hook>) m |= kHookFrame;
    if (!std::is_same_v<decltype(&T::on_late_frame), Hook>) m |= kHookLateFrame;
    if (!std::is_same_v<decltype(&T::on_enable), Hook>) m |= kHookEnable;
    if (!std::is_same_v<decltype(&T::on_disable), Hook>) m |= kHookDisable;
    if (!std::is_same_v<decltype(&T::on_trigger_enter), TriggerHook>) m |= kHookTriggerEnter;
    if (!std::is_same_v<decltype(&T::on_trigger_exit), TriggerHook>) m |= kHookTriggerExit;
    if (!std::is_same_v<decltype(&T::on_gui), Hook>) m |= kHookGui;
    if (!std::is_same_v<decltype(&T::on_destroy), Hook>) m |= kHookDestroy;
    return m;
}

class ComponentRegistry {
public:
    static ComponentRegistry& instance();

    /// Registers T under the name scene files use. Registering the same pair again is harmless.
    template <class T>
    const ComponentType& add(std::string name) {
        static_assert(std::is_base_of_v<Component, T>);
        std::type_index key(typeid(T));
        if (auto it = by_type_.find(key); it != by_type_.end()) {
            if (it->second->name != name)
                throw std::logic_error("component type registered as both \"" + it->second->name +
                                       "\" and \"" + name + "\"");
            return *it->second;
        }
        if (by_name_.count(name)) throw std::logic_error("two component types named \"" + name + "\"");
        auto type = std::make_unique<ComponentType>(ComponentType{
            name, key, [] { return std::unique_ptr<Component>(new T()); }, &field_table<T>(),
            &operation_table<T>(), hooks_of<T>()});
        const ComponentType& ref = *type;
        by_name_[name] = type.get();
        by_type_.emplace(key, type.get());
        types_.push_back(std::move(type));
        return ref;
    }

    const ComponentType* find(std::string_view name) const;
    const ComponentType* find(const std::type_info& type) const;
    template <class T>
    const ComponentType& of() const {
        if (auto* t = find(typeid(T))) return *t;
        throw std::logic_error(std::string("component type not registered: ") + typeid(T).name());
    }
    const std::vector<std::unique_ptr<ComponentType>>& all() const { return types_; }
    /// Names of all kinds, sorted, for messages.
    std::string names() const;

private:
    std::vector<std::unique_ptr<ComponentType>> types_;
    std::map<std::string, ComponentType*, std::less<>> by_name_;
    std::map<std::type_index, ComponentType*> by_type_;
};

}  // namespace dh
