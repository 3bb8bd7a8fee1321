/*
 * Makes the physics components creatable by name and gives a world its Physics subsystem.
 * Installation must come before colliders and bodies are enabled, because they look Physics up at
 * that moment.
 */
#include "platform/physics/module.h"

#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/character_body.h"
#include "platform/physics/character_motor.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/mouse_look.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/sphere_collider.h"
#include "platform/physics/terrain_collider.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace dh {

void register_physics_module() {
    auto& r = ComponentRegistry::instance();
    r.add<BoxCollider>("BoxCollider");
    r.add<SphereCollider>("SphereCollider");
    r.add<CapsuleCollider>("CapsuleCollider");
    r.add<MeshCollider>("MeshCollider");
    r.add<TerrainCollider>("TerrainCollider");
    r.add<RigidBody>("RigidBody");
    r.add<CharacterBody>("CharacterBody");
    r.add<CharacterMotor>("CharacterMotor");
    r.add<MouseLook>("MouseLook");
}

void install_physics_module(World& world, const PhysicsSettings& settings) {
    // A second call changes nothing, and its settings are ignored.
    if (world.subsystem<Physics>()) return;
    auto physics = std::make_unique<Physics>(world);
    // Read while this function still owns the object, since the move below empties the pointer. A
    // null matrix leaves the collision rules as the constructor set them.
    if (!settings.collision_matrix.is_null()) physics->read_collision_matrix(settings.collision_matrix, settings.source, world.layers());
    world.add_subsystem(std::move(physics));
}

}  // namespace dh
