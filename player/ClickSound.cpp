/*
 * The source is looked up at the moment of each press, so no reference is kept between frames.
 */
#include "player/ClickSound.h"

#include "platform/audio/audio_source.h"

namespace dh::player {

void ClickSound::on_frame() {
    if (input().pointer_down(1)) object().get<AudioSource>()->play();
}

}  // namespace dh::player
