/*
 * Switches scene objects on trigger entries, with a flag where the step must run once.
 */
#include "events/house_switches.h"

namespace dh::events {

void wall_activate::on_first_frame() { played = false; }

void wall_activate::on_enter() {
    if (played) return;
    played = true;
    show(sound);
    hide(soundtodeactivate);
}

void wall_deactivate::on_first_frame() { played = false; }

void wall_deactivate::on_enter() {
    if (played) return;
    // Set before the delayed call is queued, so entering again within 10 s queues no second one.
    played = true;
    invoke<&wall_deactivate::destroyme>(10);
}

void wall_deactivate::destroyme() { hide(me); }

void balls_activator::on_enter() { show(balls); }

void skull_fall::on_enter() {
    hide(balls);
    show(Skull);
}

}  // namespace dh::events
