#include "frontend/register.h"

#include "frontend/Cardboard_activator.h"
#include "frontend/SceneLoader.h"
#include "frontend/acabar.h"
#include "frontend/admob.h"
#include "frontend/callerads.h"
#include "frontend/exit_menu.h"
#include "frontend/final_credits.h"
#include "frontend/async_loadscene_b.h"
#include "frontend/hide_self.h"
#include "frontend/main_menu_controlle.h"
#include "frontend/menu_input.h"
#include "frontend/pause_menu.h"
#include "frontend/play_hints.h"
#include "frontend/screen_resolution.h"
#include "frontend/settings_applier.h"
#include "frontend/settings_panel.h"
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
    r.add<final_credits>("final_credits");
    r.add<exit_menu>("exit_menu");
    r.add<acabar>("acabar");
    r.add<screen_resolution>("screen_resolution");
    r.add<play_hints>("play_hints");
    r.add<menu_input>("menu_input");
    r.add<pause_menu>("pause_menu");
    r.add<settings_applier>("settings_applier");
    r.add<settings_panel>("settings_panel");
}

}  // namespace dh::frontend
