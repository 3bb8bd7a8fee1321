#pragma once

namespace dh {

class World;
struct RunOptions;

/// Registers this module's component kinds with the names scene files use.
void register_physics_module();
/// Adds this module's subsystem to a world as the run options say.
void install_physics_module(World& world, const RunOptions& options);

}  // namespace dh
