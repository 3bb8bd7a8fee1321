#pragma once
// Closes the house: one sound, thirteen objects off in order (`a` to `m`) and the breathing
// down to 0.1 ("breather_sound").

#include "events/ScriptedTrigger.h"

namespace dh::events {

struct thehouseisover : ScriptedTrigger {
    Ref<AudioSource> Source;
    std::shared_ptr<AudioClip> sound;
    /// Fired. Not scene-set.
    bool played = false;
    Ref<SceneObject> a, b, c, d, e, f, g, h, i, j, k, l, m;

    void on_first_frame() override;
    void on_enter() override;

    static constexpr auto fields = std::tuple{
        field("Source", &thehouseisover::Source), field("sound", &thehouseisover::sound),
        field("a", &thehouseisover::a), field("b", &thehouseisover::b), field("c", &thehouseisover::c),
        field("d", &thehouseisover::d), field("e", &thehouseisover::e), field("f", &thehouseisover::f),
        field("g", &thehouseisover::g), field("h", &thehouseisover::h), field("i", &thehouseisover::i),
        field("j", &thehouseisover::j), field("k", &thehouseisover::k), field("l", &thehouseisover::l),
        field("m", &thehouseisover::m)};
};

}  // namespace dh::events
