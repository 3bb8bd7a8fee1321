#include "platform/physics/module.h"

#include <filesystem>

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
#include "platform/scene/scene_file.h"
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

void install_physics_module(World& world, const RunOptions& /*options*/) {
    if (world.subsystem<Physics>()) return;
    auto physics = std::make_unique<Physics>(world);
    const std::filesystem::path& root = world.scenes().data_root();
    if (!root.empty()) {
        const std::filesystem::path file = root / "scenes" / "project.json";
        std::error_code ec;
        if (std::filesystem::exists(file, ec)) {
            const nlohmann::json doc = read_json_file(file);
            if (doc.is_object() && doc.contains("collision_matrix"))
                physics->read_collision_matrix(doc["collision_matrix"], file.string());
        }
    }
    world.add_subsystem(std::move(physics));
}

}  // namespace dh
