#include "enemies/register.h"

#include "enemies/EnemyScript.h"
#include "enemies/StaticScreen.h"
#include "platform/scene/registry.h"

namespace dh::enemies {

void register_kinds() {
    auto& r = ComponentRegistry::instance();
    r.add<EnemyScript>("EnemyScript");
    r.add<StaticScreen>("static screen");
}

}  // namespace dh::enemies
