#include "events/scares.h"

#include "platform/render/mesh_renderer.h"

namespace dh::events {

void Scare_littleforest::on_first_frame() {
    played = false;
    hide(scare);
}

void Scare_littleforest::on_enter() {
    if (played) return;
    played = true;
    show(scare);
    play(aud, audix, 0.6f);
    invoke<&Scare_littleforest::removeovertime>(0.6);
    invoke<&Scare_littleforest::launch>(10);
}

void Scare_littleforest::removeovertime() { hide(scare); }

void Scare_littleforest::launch() { hide(me); }

void Trig::on_first_frame() {
    trig = false;
    scare->get<MeshRenderer>()->set_enabled(false);
}

void Trig::on_enter() { trig = true; }

void Trig::on_frame() {
    if (!trig) return;
    scare->get<MeshRenderer>()->set_enabled(true);
    // Only the routine started in the first frame after the entry can finish first, and it
    // destroys this object with every later one. Starting one per frame
    // would pile up routines that never end while the game is paused, so only one is started.
    if (!routine_started_) {
        routine_started_ = true;
        start(removeovertime());
    }
    makehimscream();
}

Routine Trig::removeovertime() {
    co_await wait_seconds(0.8);
    scare->get<MeshRenderer>()->set_enabled(false);
    world().destroy(object());
}

void Trig::makehimscream() {
    if (played) return;
    played = true;
    object().get<AudioSource>()->play_one_shot(scareSound, 1);
}

void truesound::on_first_frame() { played = false; }

void truesound::on_enter() {
    if (played) return;
    played = true;
    play(source_one, start_sound, 3);
    invoke<&truesound::scarehim>(60);
    invoke<&truesound::gameoverp>(90);
    invoke<&truesound::Destroyme>(120);
}

void truesound::scarehim() { play(source_two, final_sound, 5); }

void truesound::gameoverp() { play(gamesource, gameover, 1); }

void truesound::Destroyme() { hide(me); }

void destroymebabyone::on_first_frame() { played = false; }

void destroymebabyone::on_enter() {
    if (played) return;
    played = true;
    invoke<&destroymebabyone::desroythem>(5);
    invoke<&destroymebabyone::desroyme>(60);
    show(beat);
    show(scarejumpsoundone);
    show(scarejumpsoundtwo);
}

void destroymebabyone::desroythem() {
    hide(scarejumpsoundone);
    hide(scarejumpsoundtwo);
}

void destroymebabyone::desroyme() { hide(me); }

}  // namespace dh::events
