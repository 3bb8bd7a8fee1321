/*
 * Moves the menu between panels by switching objects on and off directly. An object that an
 * operation does not name keeps its state, so what is on screen afterwards also depends on the
 * panel left behind.
 */
#include "frontend/main_menu_controlle.h"

namespace dh::frontend {

// Neither return_controls nor return_play is switched here; both stay as they were.
void main_menu_controlle::second_screen() {
    start_first->set_active(false);
    tovik->set_active(false);
    creditos->set_active(true);
    controles->set_active(true);
    jugar->set_active(true);
    logo->set_active(false);
    Controls_tactil->set_active(false);
    play_nomal->set_active(false);
    play_vr->set_active(false);
    cast->set_active(false);
    daydream->set_active(false);
    credits->set_active(false);
}

void main_menu_controlle::controls() {
    Controls_tactil->set_active(true);
    creditos->set_active(false);
    controles->set_active(false);
    jugar->set_active(false);
    return_controls->set_active(true);
    play_nomal->set_active(false);
    play_vr->set_active(false);
    cast->set_active(false);
    daydream->set_active(false);
    // Keeps one way back on at a time: return_controls replaces return_play here, and `play` does
    // the reverse.
    return_play->set_active(false);
    credits->set_active(false);
}

void main_menu_controlle::play() {
    play_nomal->set_active(true);
    play_vr->set_active(true);
    cast->set_active(true);
    daydream->set_active(true);
    return_controls->set_active(false);
    return_play->set_active(true);
    Controls_tactil->set_active(false);
    creditos->set_active(false);
    controles->set_active(false);
    jugar->set_active(false);
}

// Switches nothing off, so the panel opens over whatever is showing; second_screen and `controls`
// switch it off again.
void main_menu_controlle::creidts() {
    credits->set_active(true);
    return_controls->set_active(true);
}

// Logs and nothing more; no scene is loaded from here.
void main_menu_controlle::normal() { log().info("carge escena normal"); }

void main_menu_controlle::vr() { log().info("cargue escena vr"); }

}  // namespace dh::frontend
