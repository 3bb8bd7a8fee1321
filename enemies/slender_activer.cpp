/*
 * Makes the opposite calls to deactivte_slender, without a fired flag, so each entry repeats them.
 */
#include "enemies/slender_activer.h"

namespace dh::enemies {

void slender_activer::on_trigger_enter(Collider&) {
    slender->set_active(true);
    static_screen->set_active(true);
}

}  // namespace dh::enemies
