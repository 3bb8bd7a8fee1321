/*
 * Each press flips the light from its current state; the audio source is looked up at the press,
 * not kept in a field.
 */
#include "player/toggle/Flashlight.h"

#include "platform/audio/audio_source.h"

namespace dh::player::toggle {

void Flashlight::on_frame() {
    if (input().key_down("f") || input().pointer_down(1)) {
        object().get<AudioSource>()->play();
        if (!flight->enabled()) flight->set_enabled(true);
        else flight->set_enabled(false);
    }
}

}  // namespace dh::player::toggle
