#pragma once
// Switches the stalker and its static overlay on whenever any body enters its trigger volume.

#include "platform/scene/behaviour.h"

namespace dh::enemies {

struct slender_activer : Behaviour {
    /// The stalker's scene object.
    Ref<SceneObject> slender;
    /// The static overlay's scene object.
    Ref<SceneObject> static_screen;

    void on_trigger_enter(Collider& other) override;

    static constexpr auto fields = std::tuple{field("slender", &slender_activer::slender),
                                              field("static_screen", &slender_activer::static_screen)};
};

}  // namespace dh::enemies
