#include "platform/physics/module.h"

namespace dh {

void register_physics_module() {}

void install_physics_module(World& /*world*/, const RunOptions& /*options*/) {}

}  // namespace dh
