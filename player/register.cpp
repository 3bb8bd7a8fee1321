#include "player/register.h"

#include "platform/scene/registry.h"

namespace dh::player {

void register_kinds() {
    // auto& r = ComponentRegistry::instance();
    // r.add<SomeBehaviour>("SomeBehaviour");
}

}  // namespace dh::player
