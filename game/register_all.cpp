// The game's composition: every kind of the engine and the game folders, and the services a
// run's world gets. The runner calls it (declared in platform/app/register_all.h and runner.h).
#include "platform/app/register_all.h"

#include "core/register.h"
#include "enemies/register.h"
#include "events/register.h"
#include "frontend/GameSettings.h"
#include "frontend/register.h"
#include "interaction/register.h"
#include "platform/ads/house_ads.h"
#include "platform/app/runner.h"
#include "platform/app/services.h"
#include "platform/audio/module.h"
#include "platform/input/module.h"
#include "platform/physics/module.h"
#include "platform/render/module.h"
#include "player/register.h"

namespace dh {

void register_all() {
    register_input_module();
    register_physics_module();
    register_audio_module();
    register_render_module();
    register_ads_module();
    core::register_kinds();
    player::register_kinds();
    enemies::register_kinds();
    interaction::register_kinds();
    events::register_kinds();
    frontend::register_kinds();
}

void install_modules(World& world, const RunOptions& options) {
    install_services(world, options);
    frontend::install_settings(world, options);
}

}  // namespace dh
