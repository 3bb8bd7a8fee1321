#include "events/register.h"

#include "platform/scene/registry.h"

namespace dh::events {

void register_kinds() {
    [[maybe_unused]] auto& r = ComponentRegistry::instance();
}

}  // namespace dh::events
