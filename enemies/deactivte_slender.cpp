/*
 * The trigger hook does the immediate switch-offs and schedules eliminateme for the rest, while
 * `played` keeps later entries from repeating the sound or scheduling a second call.
 */
#include "enemies/deactivte_slender.h"

namespace dh::enemies {

void deactivte_slender::on_first_frame() { played = false; }

void deactivte_slender::on_trigger_enter(Collider&) {
    if (played) return;
    slender->set_active(false);
    static_screen->set_active(false);
    source->play_one_shot(sound, 1.0f);
    invoke<&deactivte_slender::eliminateme>(15);
    played = true;
}

void deactivte_slender::eliminateme() { me->set_active(false); }

}  // namespace dh::enemies
