/*
 * Looks the light up once on the first frame, then flips its enabled flag on each key press.
 */
#include "player/flashLight.h"

namespace dh::player {

void flashLight::on_first_frame() { fL_ = object().get<Light>(); }

void flashLight::on_frame() {
    if (input().key_down(Key::F) && fL_) fL_->set_enabled(!fL_->enabled());
}

}  // namespace dh::player
