#pragma once

namespace dh {

class World;

/// Registers "TextElement", "Image" and "ScreenControl".
void register_ui_components();
/// Adds the screen UI (controls, GUI pass, debug overlay and lines) to a world and the loaders
/// of fonts and textures; install it after the renderer.
void install_ui(World& world);

}  // namespace dh
