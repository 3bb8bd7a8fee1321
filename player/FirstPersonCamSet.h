#pragma once
// Head bob: while walking input is held, the head pivot rises and falls with the player body's
// forward speed, and the main camera (GameGlobals::mainCameraTransform) is moved to the pivot's
// world pose every frame. Sits on the head pivot, a child of the player body.

#include "platform/physics/character_body.h"
#include "platform/scene/behaviour.h"

namespace dh::player {

struct FirstPersonCamSet : Behaviour {
    /// Resting local height of the pivot.
    float m_midpoint = 1.75f;
    /// Height of the bob at full input.
    float m_bobbingAmount = 0.06f;
    /// Bob phase advance per unit of forward speed.
    float m_bobbingSpeed = 6;

    void on_enable() override;
    void on_first_frame() override;
    void on_frame() override;

    static constexpr auto fields = std::tuple{field("m_midpoint", &FirstPersonCamSet::m_midpoint),
                                              field("m_bobbingAmount", &FirstPersonCamSet::m_bobbingAmount),
                                              field("m_bobbingSpeed", &FirstPersonCamSet::m_bobbingSpeed)};

private:
    float m_timer_ = 0;  // bob phase in radians
    Ref<Placement> m_transform_;
    Ref<CharacterBody> m_characterController_;
};

}  // namespace dh::player
