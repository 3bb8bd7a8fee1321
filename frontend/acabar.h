#pragma once
// Quits the application sixty seconds of game time after its first frame.

#include "platform/scene/behaviour.h"

namespace dh::frontend {

class acabar : public Behaviour {
public:
    void on_first_frame() override;
    void GameOver();

    static constexpr auto operations = std::tuple{operation("GameOver", &acabar::GameOver)};
};

}  // namespace dh::frontend
