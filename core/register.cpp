#include "core/register.h"

#include "platform/scene/registry.h"

namespace dh::core {

void register_kinds() {
    // auto& r = ComponentRegistry::instance();
    // r.add<SomeBehaviour>("SomeBehaviour");
}

}  // namespace dh::core
