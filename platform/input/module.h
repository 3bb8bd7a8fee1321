#pragma once

namespace dh {

class World;

/// How a world takes its input.
struct InputSettings {
    /// A window run: the devices own SDL's events. Scripted runs read only their timeline, unless
    /// someone started SDL's video system (then the devices are installed too).
    bool window = false;
};

/// Registers this module's component kinds with the names scene files use.
void register_input_module();
/// Adds the input devices to a world as the settings say.
void install_input_module(World& world, const InputSettings& settings = {});

}  // namespace dh
