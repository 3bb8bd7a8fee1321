/*
 * Adds this folder's behaviours to the shared component registry; a new behaviour needs its own
 * line here.
 */
#include "core/register.h"

#include "core/HUDDisplay.h"
#include "core/MainGame.h"
#include "core/MusicController.h"
#include "platform/scene/registry.h"

namespace dh::core {

void register_kinds() {
    auto& r = ComponentRegistry::instance();
    r.add<MainGame>("MainGame");
    r.add<HUDDisplay>("HUDDisplay");
    r.add<MusicController>("MusicController");
}

}  // namespace dh::core
