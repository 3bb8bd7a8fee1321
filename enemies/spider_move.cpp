/*
 * Each frame turns the spider to the player, runs approach until `played` is raised, and runs fade
 * while `lerping` is set. Since approach raises both flags together, the first fade step falls in
 * the arrival frame itself.
 */
#include "enemies/spider_move.h"

#include "platform/render/mesh_renderer.h"

namespace dh::enemies {

void spider_move::on_first_frame() { played = false; }

void spider_move::on_frame() {
    object().placement().look_at(Player->position(), kUp);
    if (!played) approach();
    if (lerping) fade();
}

void spider_move::approach() {
    Placement& self = object().placement();
    if (glm::distance(self.position(), Player->position()) < static_cast<float>(MinDist)) return;
    self.translate(self.forward() * static_cast<float>(MoveSpeed) * time().delta());
    // The distance is measured again after the step, so arrival is noticed in the frame that
    // crosses MaxDist.
    if (glm::distance(self.position(), Player->position()) > static_cast<float>(MaxDist)) return;
    played = true;
    lerping = true;
    FaderObject->set_active(true);
    anim->set_trigger("Walk");
}

void spider_move::fade() {
    currentLerpTime = currentLerpTime + time().delta();
    // The clamp holds alpha at 1 after the fade: 3.02 s becomes 3, and 3 / 3 gives 1.
    if (currentLerpTime > lerpTime) currentLerpTime = lerpTime;
    colourPicker.a = currentLerpTime / lerpTime;
    FaderObject->get<MeshRenderer>()->material()->set_color("_Color", colourPicker);
}

}  // namespace dh::enemies
