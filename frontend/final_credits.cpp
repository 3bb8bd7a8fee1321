/*
 * Chains two delayed calls, `next` at ten seconds and mainmenu five later. If `next` runs early as
 * an operation, `played` makes the timer's call do nothing.
 */
#include "frontend/final_credits.h"

namespace dh::frontend {

void final_credits::on_first_frame() { invoke<&final_credits::next>(10); }

void final_credits::next() {
    if (played) return;
    played = true;
    a->set_active(false);
    b->set_active(true);
    doorsource->play_one_shot(door, 1.0f);
    suspensesource->play_one_shot(suspense, 0.8f);
    invoke<&final_credits::mainmenu>(5);
}

void final_credits::mainmenu() { scenes().load(0); }

}  // namespace dh::frontend
