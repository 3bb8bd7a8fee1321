/*
 * The test compares tags, not object identity, and keeps no fired flag, so each matching entry
 * plays the clip again.
 */
#include "enemies/EnemySound.h"

#include "platform/audio/audio_source.h"
#include "platform/physics/collider.h"

namespace dh::enemies {

void EnemySound::on_trigger_enter(Collider& other) {
    if (other.object().tag() != Player->tag()) return;
    object().get<AudioSource>()->play_one_shot(scareSound, 1.0f);
}

}  // namespace dh::enemies
