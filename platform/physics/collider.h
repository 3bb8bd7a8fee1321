#pragma once
// Base of every collider: a shape on a scene object that blocks bodies or, as a trigger volume,
// reports the bodies that enter and leave it. A collider under a rigid body or the player body
// moves with that body; any other collider is static and follows its placement.

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

#include "platform/scene/component.h"
#include "platform/scene/fields.h"

namespace dh {

class Physics;
class RigidBody;
namespace detail {
class PhysicsCore;
struct ColliderPart;
}  // namespace detail

/// The kinds of collider shape.
enum class ShapeKind : std::uint8_t { Box, Sphere, Capsule, Mesh, Terrain, Character };

class Collider : public Component {
public:
    ~Collider() override;

    /// A trigger volume reports entering bodies instead of blocking them.
    bool is_trigger() const { return is_trigger_; }
    void set_trigger(bool on) {
        is_trigger_ = on;
        fields_changed();
    }
    /// The physics material's name ("" when none).
    const std::string& material() const { return material_name_; }
    void set_material(std::string name) {
        material_name_ = std::move(name);
        fields_changed();
    }
    /// The rigid body or player body this collider moves with, or null for a static collider.
    Component* attached_body() const;
    /// The rigid body this collider moves with, or null.
    RigidBody* attached_rigid_body() const;
    /// The shape kind, for the engine's shape builder.
    virtual ShapeKind shape_kind() const = 0;

    void on_enable() override;
    void on_disable() override;
    /// A changed field rebuilds the shape before the next step or query.
    void on_fields_changed() override;

protected:
    /// Sets a shape field of a collider kind and marks the shape for rebuilding.
    template <class M, class V>
    void set_shape_field(M& member, V&& value) {
        member = std::forward<V>(value);
        fields_changed();
    }

    bool is_trigger_ = false;
    std::string material_name_;  // empty when it has none

public:
    /// Fields every collider kind shares; each kind adds its own.
    static constexpr auto base_fields =
        std::tuple{field("is_trigger", &Collider::is_trigger_), field("material", &Collider::material_name_)};

protected:
    friend class detail::PhysicsCore;
    Physics* physics_ = nullptr;
    detail::ColliderPart* part_ = nullptr;
};

}  // namespace dh
