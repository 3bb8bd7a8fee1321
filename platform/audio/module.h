#pragma once

namespace dh {

class World;
struct AudioSettings;

/// Registers this module's component kinds with the names scene files use.
void register_audio_module();
/// Adds the audio service to a world as the settings say: the sound device (silent when none
/// opens) or a capture; a world gets one audio service at most.
void install_audio_module(World& world, const AudioSettings& settings);

}  // namespace dh
