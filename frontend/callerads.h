#pragma once
// A trigger volume that asks for an interstitial: the first body to enter raises the preference
// key "papercloud", which the scene's `admob` serves at its next check.

#include "platform/scene/behaviour.h"

namespace dh::frontend {

class callerads : public Behaviour {
public:
    /// The volume has raised the key once.
    bool played = false;

    void on_first_frame() override;
    void on_trigger_enter(Collider& other) override;

    static constexpr auto fields = std::tuple{field("played", &callerads::played)};
};

}  // namespace dh::frontend
