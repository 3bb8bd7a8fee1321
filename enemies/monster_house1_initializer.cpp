/*
 * Writes two starting preference values, replacing any left from earlier play, and separately
 * switches the monster on at each entry, without a fired flag.
 */
#include "enemies/monster_house1_initializer.h"

#include "core/preference_keys.h"

namespace dh::enemies {

void monster_house1_initializer::on_first_frame() {
    core::set(prefs(), core::keys::breather_sound, 0.3f);
    core::set(prefs(), core::keys::llave, 0);
}

void monster_house1_initializer::on_trigger_enter(Collider&) { monster->set_active(true); }

}  // namespace dh::enemies
