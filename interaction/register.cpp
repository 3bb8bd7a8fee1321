#include "interaction/register.h"

#include "platform/scene/registry.h"

namespace dh::interaction {

void register_kinds() {
    [[maybe_unused]] auto& r = ComponentRegistry::instance();
}

}  // namespace dh::interaction
