/*
 * Main_Menu latches `played`, so repeated presses neither replay the sounds nor queue another
 * load; loadmenu loads scene 0 after the delay.
 */
#include "frontend/exit_menu.h"

namespace dh::frontend {

void exit_menu::on_first_frame() { played = false; }

void exit_menu::Main_Menu() {
    if (played) return;
    played = true;
    a->set_active(false);
    c->set_active(false);
    b->set_active(true);
    susSource->play_one_shot(suspense, 0.8f);
    doorsource->play_one_shot(door, 1.0f);
    invoke<&exit_menu::loadmenu>(5);
}

void exit_menu::loadmenu() { scenes().load(0); }

}  // namespace dh::frontend
