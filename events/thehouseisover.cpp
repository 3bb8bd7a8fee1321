/*
 * Runs its closing steps on the first entry only; `played` is latched before them and cleared on
 * the first frame.
 */
#include "events/thehouseisover.h"

namespace dh::events {

void thehouseisover::on_first_frame() { played = false; }

void thehouseisover::on_enter() {
    if (played) return;
    played = true;
    play(Source, sound, 1);
    for (Ref<SceneObject>* o : {&a, &b, &c, &d, &e, &f, &g, &h, &i, &j, &k, &l, &m}) hide(*o);
    write(core::keys::breather_sound, 0.1f);
}

}  // namespace dh::events
