#include "platform/input/module.h"

namespace dh {

void register_input_module() {}

void install_input_module(World& /*world*/, const RunOptions& /*options*/) {}

}  // namespace dh
