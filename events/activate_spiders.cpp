/*
 * One entry schedules the whole ending up front, with every delay counted from that entry and not
 * from the step before.
 */
#include "events/activate_spiders.h"

namespace dh::events {

void activate_spiders::on_first_frame() { played = false; }

void activate_spiders::on_enter() {
    // `played` blocks repeats at once, while the stored key also blocks them after the scene is
    // loaded again.
    if (played || read(core::keys::spiders) != 0) return;
    played = true;
    for (const Ref<SceneObject>& s : this->spiders) show(s);
    invoke<&activate_spiders::GiantSipders>(10);
    play(source, sound, 5);
    invoke<&activate_spiders::playambulance>(26.5);
    invoke<&activate_spiders::loadcredits>(37);
    // Written last, so a hook cut short by an empty reference leaves the key at 0.
    write(core::keys::spiders, 1);
}

void activate_spiders::GiantSipders() {
    show(a);
    show(b);
}

void activate_spiders::playambulance() { play(sourceambulance, soundambulance, 7); }

void activate_spiders::loadcredits() {
    const std::string& name = scenes().active_name();
    if (name == "MainBHouseWorking2") scenes().load("credits_normal");
    else if (name == "VR Cardboard") scenes().load("credits");
}

}  // namespace dh::events
