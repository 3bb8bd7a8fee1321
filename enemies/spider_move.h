#pragma once
// A spider that walks at the player like EnemyMove, but on arrival (within `MaxDist`) it stops,
// switches `FaderObject` on and fades its "_Color" in over `lerpTime`, and fires "Walk" on its
// animator. It goes on facing the player.

#include <cstdint>

#include "platform/render/anim/animator.h"
#include "platform/scene/behaviour.h"

namespace dh::enemies {

struct spider_move : Behaviour {
    /// The player's placement.
    Ref<Placement> Player;
    /// Walking speed, units per second.
    std::int32_t MoveSpeed = 4;
    /// No step is taken when closer than this.
    std::int32_t MinDist = 5;
    /// Arrival distance.
    std::int32_t MaxDist = 10;
    /// Switched on and faded in on arrival; carries a mesh renderer.
    Ref<SceneObject> FaderObject;
    /// Fade duration in seconds.
    float lerpTime = 3;
    /// Elapsed fade time.
    float currentLerpTime = 0;
    /// The fade is running.
    bool lerping = false;
    /// Fade colour; the fade overwrites its alpha.
    Color colourPicker{0.5f, 0.5f, 0.5f, 1};
    /// The spider has arrived.
    bool played = false;
    /// Receives the animation trigger "Walk".
    Ref<Animator> anim;

    void on_first_frame() override;
    void on_frame() override;

    static constexpr auto fields = std::tuple{
        field("Player", &spider_move::Player),           field("MoveSpeed", &spider_move::MoveSpeed),
        field("MinDist", &spider_move::MinDist),         field("MaxDist", &spider_move::MaxDist),
        field("FaderObject", &spider_move::FaderObject), field("colourPicker", &spider_move::colourPicker),
        field("anim", &spider_move::anim)};

private:
    void approach();
    void fade();
};

}  // namespace dh::enemies
