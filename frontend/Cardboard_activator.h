#pragma once
// Switches one object (the phone-VR viewer's) on half a second after its first frame.

#include "platform/scene/behaviour.h"

namespace dh::frontend {

class Cardboard_activator : public Behaviour {
public:
    /// The object switched on.
    Ref<SceneObject> a;

    void on_first_frame() override;
    void ACarboard();

    static constexpr auto fields = std::tuple{field("a", &Cardboard_activator::a)};
    static constexpr auto operations = std::tuple{operation("ACarboard", &Cardboard_activator::ACarboard)};
};

}  // namespace dh::frontend
