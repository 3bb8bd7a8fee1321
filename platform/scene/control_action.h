#pragma once
// The binding from scene data to operations: what a control, a trigger or a menu runs when its
// event happens, written as {"target": path, "behaviour": kind, "operation": name} and checked
// when the scene loads.

#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/fields.h"
#include "platform/scene/ref.h"

namespace dh {

class World;

/// Operations bound to one event (a control's click, a trigger's entry): each names its target
/// object, optionally the kind of its behaviour, and the operation.
struct ControlAction {
    struct Call {
        Ref<Component> target;
        const OperationInfo* operation = nullptr;
    };
    std::vector<Call> calls;

    bool empty() const { return calls.empty(); }
    /// Runs every call, each inside the lifecycle's guard; a destroyed target is skipped.
    void run(World& world) const;
};

/// Scene data: null, one {"target": path, "behaviour": kind (optional), "operation": name} or a
/// list of them. Without "behaviour" the first component of the target that has the operation
/// is used. An unknown object, kind or operation stops the load with the valid names.
template <>
struct FieldCodec<ControlAction> {
    static void read(const Json& j, ControlAction& v, FieldReader& r);
    static Json write(const ControlAction& v);
    static void remap(ControlAction& v, const RemapTable& table);
    static std::string type_name() { return "operation binding"; }
};

}  // namespace dh
