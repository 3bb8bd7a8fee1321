#pragma once
// A monster that walks straight at the player, facing it, and vanishes once it has come within
// `MaxDist`: `monsterinit` is switched off and the monster's own object destroyed. It takes no
// step closer than `MinDist`.

#include "platform/scene/behaviour.h"

namespace dh::enemies {

struct EnemyMove : Behaviour {
    /// The player's placement.
    Ref<Placement> Player;
    /// Walking speed, units per second.
    float MoveSpeed = 4;
    /// No step is taken when closer than this.
    float MinDist = 5;
    /// The monster vanishes when at most this far after a step.
    float MaxDist = 10;
    /// Switched off when the monster vanishes.
    Ref<SceneObject> monsterinit;

    void on_frame() override;

    static constexpr auto fields = std::tuple{
        field("Player", &EnemyMove::Player), field("MoveSpeed", &EnemyMove::MoveSpeed),
        field("MinDist", &EnemyMove::MinDist), field("MaxDist", &EnemyMove::MaxDist),
        field("monsterinit", &EnemyMove::monsterinit)};
};

}  // namespace dh::enemies
