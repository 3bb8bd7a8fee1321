#pragma once
// A teleporting figure: while the player is far it jumps to a random point of its box every
// `spawnRate` seconds of the game clock; while the player is within `distanceToPlayer` it stays
// put and its own audio source (if any) sounds.

#include "platform/audio/audio_source.h"
#include "platform/scene/behaviour.h"

namespace dh::enemies {

struct BasicSlenderTeleport : Behaviour {
    /// The player's placement.
    Ref<Placement> player;
    /// One corner of the teleport box, world coordinates.
    Vec3 spawnOrgin{0};
    /// The opposite corner of the teleport box.
    Vec3 maximum{0};
    /// Seconds between teleports.
    float spawnRate = 0;
    /// Radius of the near zone.
    float distanceToPlayer = 0;
    /// Whether the player was within distanceToPlayer at the last check.
    bool nearPlayer = false;
    /// Game-clock time after which the next teleport happens.
    float nextTeleport = 0;

    void on_first_frame() override;
    void on_frame() override;

    static constexpr auto fields = std::tuple{
        field("player", &BasicSlenderTeleport::player), field("spawnOrgin", &BasicSlenderTeleport::spawnOrgin),
        field("maximum", &BasicSlenderTeleport::maximum), field("spawnRate", &BasicSlenderTeleport::spawnRate),
        field("distanceToPlayer", &BasicSlenderTeleport::distanceToPlayer)};

private:
    Ref<AudioSource> source_;
};

}  // namespace dh::enemies
