/*
 * Jumps on a timer while the player is far, then measures the distance to set the sound and decide
 * whether the next frame may jump.
 */
#include "enemies/BasicSlenderTeleport.h"

namespace dh::enemies {

void BasicSlenderTeleport::on_first_frame() {
    nextTeleport = spawnRate;
    source_ = object().get<AudioSource>();
}

void BasicSlenderTeleport::on_frame() {
    Placement& self = object().placement();
    // nearPlayer still holds the previous frame's result here.
    if (!nearPlayer && time().time() > nextTeleport) {
        float x = random().range(spawnOrgin.x, maximum.x);
        float y = random().range(spawnOrgin.y, maximum.y);
        float z = random().range(spawnOrgin.z, maximum.z);
        self.set_position({x, y, z});
        nextTeleport = nextTeleport + spawnRate;
    }
    float d = glm::distance(self.position(), player->position());
    if (d > distanceToPlayer) {
        if (source_) source_->stop();
        nearPlayer = false;
    } else {
        // Asking is_playing first keeps the clip from restarting on every near frame.
        if (source_ && source_->clip() && !source_->is_playing()) source_->play();
        nearPlayer = true;
    }
}

}  // namespace dh::enemies
