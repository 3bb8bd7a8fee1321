#include "player/BreathContoller.h"

#include "core/preference_keys.h"

namespace dh::player {

void BreathContoller::on_first_frame() {
    core::set(prefs(), core::keys::breather_sound, 0.1f);
    invoke_repeating("Play_Breath", 1, 3);
    delay_ = 0;
    core::set(prefs(), core::keys::spiders, 0);
}

void BreathContoller::Play_Breath() {
    // Repeating calls outlive a switched-off object; the breathing does not.
    if (!object().active_in_scene()) return;
    breath[0]->play();
    breath[0]->set_volume(core::get(prefs(), core::keys::breather_sound));
    breath[1]->set_volume(core::get(prefs(), core::keys::breather_sound));
}

}  // namespace dh::player
