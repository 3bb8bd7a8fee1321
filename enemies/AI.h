#pragma once
// Keeps its object turning towards the first active object tagged "Player"; it never moves.

#include <cstdint>

#include "platform/scene/behaviour.h"

namespace dh::enemies {

struct AI : Behaviour {
    /// The player's placement, looked up by tag on the first frame.
    Ref<Placement> target;
    /// Turning factor per second.
    std::int32_t rotSpeed = 3;
    /// Own placement, set on creation.
    Ref<Placement> myTransform;

    void on_create() override;
    void on_first_frame() override;
    void on_frame() override;

    static constexpr auto fields = std::tuple{field("target", &AI::target), field("rotSpeed", &AI::rotSpeed),
                                              field("myTransform", &AI::myTransform)};
};

}  // namespace dh::enemies
