/*
 * Each entry checks the key flag first, then runs the one-time setup that sends the player looking
 * for the key.
 */
#include "events/final_door.h"

namespace dh::events {

using core::keys::llave;

void final_door::on_first_frame() {
    opened = false;
    played = false;
    write(llave, 0);
}

void final_door::on_enter() {
    if (raised(llave) && !opened) {
        swing(Door);
        opened = true;
        play(Source, sound, 0.5f);
    }
    if (played) return;
    // With "llave" already 1 on the first entry, the setup is skipped for good, because `played`
    // is set either way.
    if (read(llave) == 0) {
        show(Message);
        invoke<&final_door::hide_message>(3);
        invoke<&final_door::BabyCryingSound>(1.5);
        show(tvactivator);
        show(walls);
        hide(rej);
        show(key);
        show(mbsa);
        show(mbsb);
    }
    played = true;
}

void final_door::hide_message() { hide(Message); }

void final_door::BabyCryingSound() {
    show(Baby);
    show(room);
}

}  // namespace dh::events
