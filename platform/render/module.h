#pragma once

namespace dh {

class World;
struct RenderConfig;

/// Registers this module's component kinds with the names scene files use.
void register_render_module();
/// Adds the renderer (as the configuration says), the screen UI, animation and the model
/// loaders to a world; without a configuration the renderer keeps only the scene-side state.
void install_render_module(World& world, const RenderConfig& config);
void install_render_module(World& world);

}  // namespace dh
