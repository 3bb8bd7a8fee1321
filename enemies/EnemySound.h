#pragma once
// A scare sound on its own audio source, played every time a body tagged like `Player` enters
// its trigger volume.

#include <memory>

#include "platform/audio/audio_clip.h"
#include "platform/scene/behaviour.h"

namespace dh::enemies {

struct EnemySound : Behaviour {
    /// The player's scene object; its tag identifies the player.
    Ref<SceneObject> Player;
    /// The scare sound.
    std::shared_ptr<AudioClip> scareSound;

    void on_trigger_enter(Collider& other) override;

    static constexpr auto fields = std::tuple{field("Player", &EnemySound::Player),
                                              field("scareSound", &EnemySound::scareSound)};
};

}  // namespace dh::enemies
