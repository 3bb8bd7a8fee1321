#include "frontend/register.h"

#include "platform/scene/registry.h"

namespace dh::frontend {

void register_kinds() {
    [[maybe_unused]] auto& r = ComponentRegistry::instance();
}

}  // namespace dh::frontend
