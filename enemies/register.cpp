/*
 * Fills the shared component registry with this folder's behaviours, pairing each C++ type with
 * the string that scene files use for it.
 */
#include "enemies/register.h"

#include "enemies/AI.h"
#include "enemies/BasicSlenderTeleport.h"
#include "enemies/EnemyMove.h"
#include "enemies/EnemyScript.h"
#include "enemies/EnemySound.h"
#include "enemies/StaticScreen.h"
#include "enemies/deactivte_slender.h"
#include "enemies/monster_house1_initializer.h"
#include "enemies/slender_activer.h"
#include "enemies/spider_move.h"
#include "platform/scene/registry.h"

namespace dh::enemies {

void register_kinds() {
    auto& r = ComponentRegistry::instance();
    r.add<EnemyScript>("EnemyScript");
    // Here the string differs from the type name. The strings are what scene files refer to, so
    // renaming or respelling a type must leave its string unchanged.
    r.add<StaticScreen>("static screen");
    r.add<BasicSlenderTeleport>("BasicSlenderTeleport");
    r.add<AI>("AI");
    r.add<EnemyMove>("EnemyMove");
    r.add<spider_move>("spider_move");
    r.add<EnemySound>("EnemySound");
    r.add<slender_activer>("slender_activer");
    r.add<deactivte_slender>("deactivte_slender");
    r.add<monster_house1_initializer>("monster_house1_initializer");
}

}  // namespace dh::enemies
