/*
 * Both paths flip the light from its current enabled state, so no separate on/off flag has to be
 * kept in step with it.
 */
#include "player/lightswitch.h"

namespace dh::player {

void lightswitch::on_frame() {
    if (lighting) return;
    if (input().pointer_down(0) || input().pointer_down(1) || input().pad_down(0) || input().pad_down(1)) {
        light->set_enabled(!light->enabled());
        source->play_one_shot(sound, 0.5f);
    }
}

void lightswitch::lighter() {
    light->set_enabled(!light->enabled());
    source->play_one_shot(sound, 0.5f);
}

}  // namespace dh::player
