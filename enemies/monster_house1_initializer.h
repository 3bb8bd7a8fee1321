#pragma once
// On its first frame it resets the breathing volume ("breather_sound" 0.3) and the key flag
// ("llave" 0); any body entering its trigger volume switches the walking monster on.

#include "platform/scene/behaviour.h"

namespace dh::enemies {

struct monster_house1_initializer : Behaviour {
    /// The walking monster's scene object.
    Ref<SceneObject> monster;

    void on_first_frame() override;
    void on_trigger_enter(Collider& other) override;

    static constexpr auto fields = std::tuple{field("monster", &monster_house1_initializer::monster)};
};

}  // namespace dh::enemies
