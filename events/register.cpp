/*
 * Ties the names in scene files to the behaviour types of this folder, through one shared
 * registry.
 */
#include "events/register.h"

#include "events/AtmoXfade.h"
#include "events/Level.h"
#include "events/activate_spiders.h"
#include "events/ambience.h"
#include "events/final_door.h"
#include "events/house_doors.h"
#include "events/house_switches.h"
#include "events/key_obtained.h"
#include "events/scares.h"
#include "events/stairs_triggers.h"
#include "events/thehouseisover.h"
#include "platform/scene/registry.h"

namespace dh::events {

// A behaviour added to this folder needs its header included above and a line here before scene
// files can use its name.
void register_kinds() {
    auto& r = ComponentRegistry::instance();
    // The string is what scene files hold, so renaming a C++ type must leave its string unchanged
    // or existing scenes no longer match.
    r.add<activate_activator>("activate_activator");
    r.add<activator_room>("activator_room");
    r.add<open_door>("open_door");
    r.add<Door_close_one_controller>("Door_close_one_controller");
    r.add<close_sound>("close_sound");
    r.add<key_obtained>("key_obtained");
    r.add<final_door>("final_door");
    r.add<thehouseisover>("thehouseisover");
    r.add<wall_activate>("wall_activate");
    r.add<wall_deactivate>("wall_deactivate");
    r.add<balls_activator>("balls_activator");
    r.add<skull_fall>("skull_fall");
    r.add<activate_spiders>("activate_spiders");
    r.add<Scare_littleforest>("Scare_littleforest");
    r.add<Trig>("Trig");
    r.add<truesound>("truesound");
    r.add<destroymebabyone>("destroymebabyone");
    r.add<Level>("Level");
    r.add<Start_Stairs>("Start_Stairs");
    r.add<ScareJump_Stairs>("ScareJump_Stairs");
    r.add<eliminate_stairs_1>("eliminate_stairs_1");
    r.add<eliminate_stairs_2>("eliminate_stairs_2");
    r.add<enter_LF_Breather>("enter_LF_Breather");
    r.add<exit_LF_Breather>("exit_LF_Breather");
    r.add<AtmoXfade>("AtmoXfade");
    // The ambience kinds mix plain Behaviour types, such as `ghoul_sound`, with ScriptedTrigger
    // types, such as `stop_musicbox`; both register the same way.
    r.add<ghoul_sound>("ghoul_sound");
    r.add<musicbox_start>("musicbox_start");
    r.add<stop_musicbox>("stop_musicbox");
    r.add<TvController>("TvController");
    r.add<animSpeed>("animSpeed");
    r.add<deactivate_terrain>("deactivate_terrain");
    // Holds settings only and overrides no callback, but is registered like the rest.
    r.add<TerrainRand>("TerrainRand");
}

}  // namespace dh::events
