#include "enemies/register.h"

#include "platform/scene/registry.h"

namespace dh::enemies {

void register_kinds() {
    [[maybe_unused]] auto& r = ComponentRegistry::instance();
}

}  // namespace dh::enemies
