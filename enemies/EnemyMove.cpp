/*
 * Faces the player, steps along the new forward direction, and tests the distance before and after
 * the step.
 */
#include "enemies/EnemyMove.h"

namespace dh::enemies {

void EnemyMove::on_frame() {
    Placement& self = object().placement();
    self.look_at(Player->position(), kUp);
    if (glm::distance(self.position(), Player->position()) < MinDist) return;
    self.translate(self.forward() * MoveSpeed * time().delta());
    // With the defaults, a monster starting 12 units away walks about 2 units, half a second,
    // before vanishing.
    if (glm::distance(self.position(), Player->position()) > MaxDist) return;
    monsterinit->set_active(false);
    world().destroy(object());
}

}  // namespace dh::enemies
