#pragma once
// Drops a set of physics objects from a drop point with a random push: all of them on the first
// frame and on Q, one of the first five on the keys 1 to 5. A strip of boxes along the top of the
// screen names the scene and the keys.

#include <cstdint>

#include "platform/scene/behaviour.h"

namespace dh::interaction {

class DropObject : public Behaviour {
public:
    /// The objects to drop; each carries a rigid body.
    RefList<SceneObject> Objects;
    /// The drop point.
    Ref<Placement> DropLocation;
    /// Scale of the random linear and angular velocity.
    float RandomForce = 0;

    void on_first_frame() override;
    void on_frame() override;
    void on_gui() override;

    /// Places and pushes object `obj` of Objects anew, or every object for -1.
    void drop(std::int32_t obj);

    static constexpr auto fields = std::tuple{field("Objects", &DropObject::Objects),
                                              field("DropLocation", &DropObject::DropLocation),
                                              field("RandomForce", &DropObject::RandomForce)};
};

}  // namespace dh::interaction
