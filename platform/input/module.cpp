#include "platform/input/module.h"

#include <SDL.h>

#include "platform/app/runner.h"
#include "platform/input/sdl_input.h"

namespace dh {

void register_input_module() {}

void install_input_module(World& world, const RunOptions& options) {
    // Scripted runs read only their timeline; a window (or a video system someone started) has devices.
    if (options.headless && !SDL_WasInit(SDL_INIT_VIDEO)) return;
    input_devices(world);
}

}  // namespace dh
