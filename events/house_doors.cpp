/*
 * Swings doors on trigger entries and links the triggers through the stored flags "door_room" and
 * "doorone".
 */
#include "events/house_doors.h"

namespace dh::events {

using namespace core::keys;

void activate_activator::on_first_frame() {
    gta = 0;
    write(door_room, 0);
}

void activate_activator::on_enter() {
    if (gta == 0) {
        gta = 1;
        show(activator);
    }
    // Not an else: `gta` may have just become 1, so with "door_room" already 1 a single entry runs
    // 0, 1, 2.
    if (raised(door_room) && gta == 1) {
        gta = 2;
        hide(activator);
        swing(Door);
        play(Source, sound, 1);
    }
}

void activator_room::on_first_frame() { opened = false; }

void activator_room::on_enter() {
    if (opened) return;
    swing(Door);
    opened = true;
    play(Source, sound, 1);
    write(door_room, 1);
}

void open_door::on_enter() {
    swing(Door);
    write(doorone, 1);
}

void Door_close_one_controller::on_enter() {
    swing(Door);
    write(doorone, 1);
}

void close_sound::on_enter() {
    // An entry before "doorone" is raised leaves `played` false, so a later one can still play.
    if (!raised(doorone) || played) return;
    play(source, clip, 0.5f);
    played = true;
}

}  // namespace dh::events
