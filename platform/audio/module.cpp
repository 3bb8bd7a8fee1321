#include "platform/audio/module.h"

namespace dh {

void register_audio_module() {}

void install_audio_module(World& /*world*/, const RunOptions& /*options*/) {}

}  // namespace dh
