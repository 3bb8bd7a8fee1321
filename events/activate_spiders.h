#pragma once
// The ending of the house: the spiders come, the two giant spiders 10 s later, the ambulance
// sounds at 26.5 s and at 37 s the credits scene of the running mode replaces the play scene
// ("credits_normal" from "MainBHouseWorking2", "credits" from "VR Cardboard", none otherwise).
// Fires only while "spiders" reads 0, and writes 1 there.

#include "events/ScriptedTrigger.h"

namespace dh::events {

struct activate_spiders : ScriptedTrigger {
    Ref<SceneObject> a;
    Ref<SceneObject> b;
    RefList<SceneObject> spiders;
    /// Fired. Not scene-set.
    bool played = false;
    std::shared_ptr<AudioClip> sound;
    Ref<AudioSource> source;
    std::shared_ptr<AudioClip> soundambulance;
    Ref<AudioSource> sourceambulance;

    void on_first_frame() override;
    void on_enter() override;
    /// Switches the giant spiders `a` and `b` on.
    void GiantSipders();
    /// The ambulance, at volume scale 7.
    void playambulance();
    /// Loads the credits scene of the running mode.
    void loadcredits();

    static constexpr auto fields = std::tuple{
        field("a", &activate_spiders::a),         field("b", &activate_spiders::b),
        field("spiders", &activate_spiders::spiders), field("sound", &activate_spiders::sound),
        field("source", &activate_spiders::source), field("soundambulance", &activate_spiders::soundambulance),
        field("sourceambulance", &activate_spiders::sourceambulance)};
    static constexpr auto operations = std::tuple{operation("GiantSipders", &activate_spiders::GiantSipders),
                                                  operation("playambulance", &activate_spiders::playambulance),
                                                  operation("loadcredits", &activate_spiders::loadcredits)};
};

}  // namespace dh::events
