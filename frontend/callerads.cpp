/*
 * Raises papercloud on the first entry only; `played` blocks later entries until on_first_frame
 * clears it.
 */
#include "frontend/callerads.h"

#include "core/preference_keys.h"

namespace dh::frontend {

void callerads::on_first_frame() { played = false; }

void callerads::on_trigger_enter(Collider&) {
    if (played) return;
    played = true;
    core::set(prefs(), core::keys::papercloud, 1);
}

}  // namespace dh::frontend
