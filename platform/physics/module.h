#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace dh {

class World;

/// What the physics service reads from the project.
struct PhysicsSettings {
    /// The project file's "collision_matrix" section (null: every layer meets every layer), and the
    /// file it came from, for messages.
    nlohmann::json collision_matrix;
    std::string source;
};

/// Registers this module's component kinds with the names scene files use.
void register_physics_module();
/// Adds the physics service to a world as the settings say; a world gets one at most. A bad
/// collision matrix throws SceneError.
void install_physics_module(World& world, const PhysicsSettings& settings = {});

}  // namespace dh
