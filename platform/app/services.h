#pragma once
// The engine services' settings as a run's options give them: the one place that turns the
// command line into what each service takes.

#include "platform/audio/audio_system.h"
#include "platform/input/module.h"
#include "platform/physics/module.h"
#include "platform/render/renderer.h"

namespace dh {

class SceneManager;
class World;
struct RunOptions;

/// The devices in a window run.
InputSettings input_settings(const RunOptions& options);
/// The project's collision matrix, from the project file the scene manager read.
PhysicsSettings physics_settings(const SceneManager& scenes);
/// A capture to `options.audio_out` when it is set, else the sound device.
AudioSettings audio_settings(const RunOptions& options);
/// Drawing in a window run or with --render; the size, screenshot and render scale.
RenderConfig render_settings(const RunOptions& options);

/// Adds the engine's services to a world as the run's options say: input, physics, audio, the
/// renderer (with the screen UI) and the house ads.
void install_services(World& world, const RunOptions& options);

}  // namespace dh
