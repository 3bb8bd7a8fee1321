/*
 * Installs the input devices for window runs, or when SDL's video system is already up.
 */
#include "platform/input/module.h"

#include <SDL.h>

#include "platform/input/sdl_input.h"

namespace dh {

void register_input_module() {}

void install_input_module(World& world, const InputSettings& settings) {
    if (!settings.window && !SDL_WasInit(SDL_INIT_VIDEO)) return;
    input_devices(world);
}

}  // namespace dh
