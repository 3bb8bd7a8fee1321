/*
 * Answers lookups of component kinds by scene-file name or C++ type, creates components, and
 * writes single fields from JSON. The registry singleton owns one ComponentType per kind, and both
 * lookup maps point into that storage. set_field goes from a component to its type, finds the
 * field there and lets the field's own assign function convert the value.
 */
#include "platform/scene/registry.h"

#include <algorithm>

#include "platform/scene/object.h"
#include "platform/scene/world.h"

namespace dh {

std::unique_ptr<Component> ComponentType::create() const {
    std::unique_ptr<Component> c = factory();
    c->type_ = this;
    // Every declared field gets its label call on the new instance before the caller receives it.
    for (const FieldInfo& f : *fields) f.label(*c);
    return c;
}

const FieldInfo* ComponentType::field(std::string_view n) const {
    for (const auto& f : *fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OperationInfo* ComponentType::operation(std::string_view n) const {
    for (const auto& o : *operations)
        if (o.name == n) return &o;
    return nullptr;
}

std::string ComponentType::field_names() const {
    std::string out;
    // The separator goes in only once something is written: fields a and b give "a, b", and an
    // empty table gives "none".
    for (const auto& f : *fields) out += (out.empty() ? "" : ", ") + std::string(f.name);
    return out.empty() ? "none" : out;
}

std::string ComponentType::operation_names() const {
    std::string out;
    for (const auto& o : *operations) out += (out.empty() ? "" : ", ") + std::string(o.name);
    return out.empty() ? "none" : out;
}

void set_field(Component& c, std::string_view name, const Json& value) {
    const ComponentType& type = c.type();
    const FieldInfo* f = type.field(name);
    if (!f)
        throw FieldError{type.name + " has no field \"" + std::string(name) + "\" (fields: " + type.field_names() + ")"};
    FieldReader reader(&c.object(), c.world().assets(), c.object().path());
    try {
        f->assign(c, value, reader);
    } catch (const FieldError& e) {
        // Rethrown with context in front: "bad value" for field speed of kind Door becomes: field
        // "speed" of Door: bad value.
        throw FieldError{"field \"" + std::string(name) + "\" of " + type.name + ": " + e.message};
    } catch (const std::exception& e) {
        // An asset that cannot be loaded, or anything its loader's library throws.
        throw FieldError{"field \"" + std::string(name) + "\" of " + type.name + ": " + e.what()};
    }
}

ComponentRegistry& ComponentRegistry::instance() {
    // Built on the first call, so code running during static initialisation can already use it.
    static ComponentRegistry r;
    return r;
}

const ComponentType* ComponentRegistry::find(std::string_view name) const {
    // The map's transparent comparator (std::less<>) accepts the string_view without building a
    // std::string.
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}

const ComponentType* ComponentRegistry::find(const std::type_info& type) const {
    auto it = by_type_.find(std::type_index(type));
    return it == by_type_.end() ? nullptr : it->second;
}

std::string ComponentRegistry::names() const {
    std::string out;
    for (const auto& [name, type] : by_name_) out += (out.empty() ? "" : ", ") + name;
    return out;
}

namespace detail {
const char* kind_name(const std::type_info& type) {
    // The pointer stays usable after return because the registry owns the type and has no way to
    // remove one.
    if (const ComponentType* t = ComponentRegistry::instance().find(type)) return t->name.c_str();
    return type.name();
}
}  // namespace detail

}  // namespace dh
