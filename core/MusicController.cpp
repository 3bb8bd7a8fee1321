/*
 * Steps through waiting, fading in and done by a mode number, setting the volume only while
 * fading.
 */
#include "core/MusicController.h"

namespace dh::core {

void MusicController::on_first_frame() {
    mode = 0;
    timer = 4;
    volume = 0;
    music->stop();
    music->set_volume(0);
}

void MusicController::on_frame() {
    switch (mode) {
    case 0:
        timer -= time().delta();
        if (timer < 0) {
            mode = 1;
            music->play();
        }
        break;
    case 1:
        volume += 0.01f * time().delta();
        if (volume >= 0.7f) {
            volume = 0.7f;
            // This mode falls to the default case, so the volume is not written again.
            mode = -1;
        }
        music->set_volume(volume);
        break;
    default:
        break;
    }
}

}  // namespace dh::core
