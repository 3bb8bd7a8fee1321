#include "frontend/register.h"

#include "frontend/Cardboard_activator.h"
#include "frontend/SceneLoader.h"
#include "frontend/admob.h"
#include "frontend/callerads.h"
#include "frontend/async_loadscene_b.h"
#include "frontend/hide_self.h"
#include "frontend/main_menu_controlle.h"
#include "platform/scene/registry.h"

namespace dh::frontend {

void register_kinds() {
    auto& r = ComponentRegistry::instance();
    r.add<main_menu_controlle>("main_menu_controlle");
    r.add<SceneLoader>("SceneLoader");
    r.add<Cardboard_activator>("Cardboard_activator");
    r.add<async_loadscene_b>("async_loadscene_b");
    r.add<hide_self>("hide_self");
    r.add<admob>("admob");
    r.add<callerads>("callerads");
}

}  // namespace dh::frontend
