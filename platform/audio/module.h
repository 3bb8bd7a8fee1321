#pragma once

namespace dh {

class World;
struct RunOptions;
struct AudioSettings;

/// Registers this module's component kinds with the names scene files use.
void register_audio_module();
/// Adds this module's subsystem to a world as the run options say: a capture to
/// `options.audio_out` when it is set, else the sound device (silent when none opens).
void install_audio_module(World& world, const RunOptions& options);
/// The same with explicit settings (tests, tools); a world gets one audio service at most.
void install_audio_module(World& world, const AudioSettings& settings);

}  // namespace dh
