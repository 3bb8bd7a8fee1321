#pragma once
// The player's breathing: from 1 s into the scene, every 3 s, `breath[0]` plays and `breath[0]`
// and `breath[1]` take the volume stored under "breather_sound", which scripted events raise and
// lower. Resets that key and "spiders" on its first frame. Breathes only while its object is
// active; switched on again, it goes on at the same 3 s beat.

#include "platform/audio/audio_source.h"
#include "platform/scene/behaviour.h"

namespace dh::player {

struct BreathContoller : Behaviour {
private:
    float delay_ = 0;

public:
    /// Not used.
    Ref<SceneObject> a;
    /// Element 0 is played; elements 0 and 1 get the stored volume.
    RefList<AudioSource> breath;
    /// Not used.
    Ref<AudioSource> breath_two;
    /// Read nowhere.
    static constexpr float vol_down = 0.1f;

    void on_first_frame() override;
    /// One breath, at the stored volume.
    void Play_Breath();

    static constexpr auto fields = std::tuple{field("a", &BreathContoller::a), field("breath", &BreathContoller::breath),
                                              field("breath_two", &BreathContoller::breath_two)};
    static constexpr auto operations = std::tuple{operation("Play_Breath", &BreathContoller::Play_Breath)};
};

}  // namespace dh::player
