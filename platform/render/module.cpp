#include "platform/render/module.h"

namespace dh {

void register_render_module() {}

void install_render_module(World& /*world*/, const RunOptions& /*options*/) {}

}  // namespace dh
