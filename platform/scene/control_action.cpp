/*
 * Turns bindings in scene data into component and operation pairs, and runs them when their event
 * happens. Reading has two stages: the syntax is checked at once, while the lookup of objects and
 * components is deferred on the FieldReader, because a binding may name an object that is not
 * built yet. Both stages report problems as FieldError, with the binding's number when the data is
 * a list. After the deferred stage, run() works from the stored references alone and looks up no
 * paths or names.
 */
#include "platform/scene/control_action.h"

#include "platform/scene/object.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace dh {

namespace {

std::string kinds_on(const SceneObject& o) {
    std::string out;
    for (const auto& c : o.components()) out += (out.empty() ? "" : ", ") + c->type().name;
    return out.empty() ? "none" : out;
}

// Kinds without operations are left out, so "none" can also mean that the object has components
// but nothing to call on them.
std::string operations_on(const SceneObject& o) {
    std::string out;
    for (const auto& c : o.components()) {
        if (c->type().operations->empty()) continue;
        out += (out.empty() ? "" : "; ") + c->type().name + ": " + c->type().operation_names();
    }
    return out.empty() ? "none" : out;
}

/// What one binding names, read at once so that bad syntax is reported with the field.
struct CallSpec {
    std::string path, kind, op;
};

CallSpec parse_call(const Json& j) {
    // Unknown keys are refused so that a misspelt optional key such as "behavior" is reported
    // instead of ignored. The string check here also covers the get calls below.
    for (auto& [k, v] : j.items()) {
        if (k != "target" && k != "behaviour" && k != "operation")
            throw FieldError{"unknown key \"" + k + "\" in a binding (expected target, behaviour, operation)"};
        if (!v.is_string()) throw FieldError{"\"" + k + "\" must be a string, got " + json_kind(v)};
    }
    if (!j.contains("target")) throw FieldError{"a binding needs \"target\": an object path"};
    if (!j.contains("operation")) throw FieldError{"a binding needs \"operation\": an operation name"};
    return {j["target"].get<std::string>(), j.value("behaviour", std::string()), j["operation"].get<std::string>()};
}

ControlAction::Call resolve_call(const CallSpec& s, FieldReader& r) {
    SceneObject* o = r.resolve_object(s.path);
    if (!o) throw FieldError{"binding target: no object at path \"" + s.path + "\""};
    // With a kind given, the first component of that kind decides: if it lacks the operation the
    // load fails, and no other kind is tried.
    if (!s.kind.empty()) {
        for (const auto& c : o->components()) {
            if (c->type().name != s.kind) continue;
            const OperationInfo* info = c->type().operation(s.op);
            if (!info)
                throw FieldError{s.kind + " on \"" + s.path + "\" has no operation \"" + s.op + "\" (operations: " +
                                 (c->type().operations->empty() ? std::string("none") : c->type().operation_names()) + ")"};
            return {Ref<Component>(c.get()), info};
        }
        throw FieldError{"object \"" + s.path + "\" has no component " + s.kind + " (components: " + kinds_on(*o) + ")"};
    }
    // Without a kind the order of components on the object matters: when two of them have the
    // operation, the earlier one is bound.
    for (const auto& c : o->components())
        if (const OperationInfo* info = c->type().operation(s.op)) return {Ref<Component>(c.get()), info};
    throw FieldError{"no component of \"" + s.path + "\" has an operation \"" + s.op + "\" (operations: " + operations_on(*o) + ")"};
}

}  // namespace

void ControlAction::run(World& world) const {
    for (const Call& call : calls) {
        // The target is fetched just before its turn, so if an earlier call of the same action
        // left this reference empty, it is skipped and the later calls still run.
        Component* c = call.target.get();
        if (!c || !call.operation) continue;
        world.lifecycle().guard(*c, call.operation->name.data(), [&] { call.operation->call(*c); });
    }
}

void FieldCodec<ControlAction>::read(const Json& j, ControlAction& v, FieldReader& r) {
    // Cleared first, so null leaves an action that does nothing, whatever the field held before.
    v.calls.clear();
    if (j.is_null()) return;
    if (!j.is_object() && !j.is_array())
        throw FieldError{"expected null, {\"target\": ..., \"operation\": ...} or a list of them, got " + json_kind(j)};
    std::vector<CallSpec> specs;
    const std::size_t n = j.is_array() ? j.size() : 1;
    for (std::size_t i = 0; i < n; ++i) {
        const Json& e = j.is_array() ? j[i] : j;
        // Numbers count from 0 and appear only for lists: the second entry of a list is reported
        // as "binding 1: ...", a lone object without a prefix.
        const std::string at = j.is_array() ? "binding " + std::to_string(i) + ": " : "";
        if (!e.is_object()) throw FieldError{at + "expected an object, got " + json_kind(e)};
        try {
            specs.push_back(parse_call(e));
        } catch (const FieldError& err) {
            throw FieldError{at + err.message};
        }
    }
    v.calls.resize(n);  // fixed from here: the deferred resolution writes into these slots
    ControlAction* slot = &v;
    const bool list = j.is_array();
    // The closure owns a copy of the specs but only points at the field, so the ControlAction must
    // stay at its address until the deferred work has run. Slot i belongs to spec i.
    r.defer([slot, specs, list](FieldReader& rr) {
        for (std::size_t i = 0; i < specs.size(); ++i) {
            try {
                slot->calls[i] = resolve_call(specs[i], rr);
            } catch (const FieldError& e) {
                throw FieldError{(list ? "binding " + std::to_string(i) + ": " : std::string()) + e.message};
            }
        }
    });
}

Json FieldCodec<ControlAction>::write(const ControlAction& v) {
    Json out = Json::array();
    for (const auto& call : v.calls) {
        const Component* c = call.target.get();
        if (!c || !call.operation) {
            out.push_back(nullptr);
            continue;
        }
        out.push_back({{"target", c->object().path()},
                       {"behaviour", c->type().name},
                       {"operation", std::string(call.operation->name)}});
    }
    // Mirrors the shapes that read() takes: one call is written as a bare object, several as a
    // list, and no calls as null.
    if (out.size() == 1) return out[0];
    return out.empty() ? Json(nullptr) : out;
}

void FieldCodec<ControlAction>::remap(ControlAction& v, const RemapTable& table) {
    for (auto& call : v.calls) {
        Component* c = call.target.get();
        if (!c) continue;
        // A target missing from the table keeps its reference. The operation pointer is not
        // changed, so a replacement must be a component of the same type.
        if (auto it = table.find(c); it != table.end()) call.target = Ref<Component>(static_cast<Component*>(it->second));
    }
}

}  // namespace dh
