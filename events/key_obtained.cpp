/*
 * Runs the pick-up once, partly at once and partly through delayed calls that each switch one
 * object.
 */
#include "events/key_obtained.h"

namespace dh::events {

void key_obtained::on_first_frame() { played = false; }

void key_obtained::on_enter() {
    if (played) return;
    hide(musicbox);
    played = true;
    show(message);
    invoke<&key_obtained::erasemessage>(1);
    invoke<&key_obtained::eraseme>(2.1);
    // final_door tests this flag on entry, so its door can open from now on.
    write(core::keys::llave, 1);
    play(hitsource, hit, 1);
    show(heartbeath);
    hide(breather);
    invoke<&key_obtained::reproduceReverb>(10);
}

void key_obtained::erasemessage() { hide(message); }

void key_obtained::eraseme() { hide(me); }

void key_obtained::reproduceReverb() { show(reverse); }

}  // namespace dh::events
