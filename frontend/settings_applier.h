#pragma once
// Applies the player's settings to a scene when it starts and whenever they change: the master,
// music and effects volumes, look sensitivity and inverted look, the field of view, head bob, brightness and the
// phone-VR view. The scene lists the components it applies them to; values the scene set itself
// (its look speed, bob height, lens) are the base the settings scale.

#include <vector>

#include "platform/physics/mouse_look.h"
#include "platform/render/camera.h"
#include "platform/render/environment.h"
#include "platform/render/vr/stereo_viewer.h"
#include "platform/scene/behaviour.h"
#include "player/FirstPersonCamSet.h"

namespace dh::frontend {

class settings_applier : public Behaviour {
public:
    RefList<MouseLook> looks;
    RefList<Camera> cameras;
    RefList<player::FirstPersonCamSet> heads;
    RefList<Environment> environments;
    RefList<StereoViewer> viewers;

    void on_first_frame() override;
    void on_frame() override;
    /// Applies the settings now.
    void apply();

    static constexpr auto fields = std::tuple{
        field("looks", &settings_applier::looks), field("cameras", &settings_applier::cameras),
        field("heads", &settings_applier::heads), field("environments", &settings_applier::environments),
        field("viewers", &settings_applier::viewers)};
    static constexpr auto operations = std::tuple{operation("apply", &settings_applier::apply)};

private:
    struct Base {
        std::vector<Vec2> look;
        std::vector<bool> invert;
        std::vector<float> bob;
        std::vector<float> brightness;
        std::vector<Vec2> lens;
    };
    Base base_;
    bool based_ = false;
    std::uint64_t applied_ = 0;
};

}  // namespace dh::frontend
