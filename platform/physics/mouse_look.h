#pragma once
// Mouse look for the player: every frame the "Mouse X" axis turns the object it sits on (the
// player body) about the vertical, and "Mouse Y" tilts the `head` pivot, within the pitch limits.
// The body's forward axis is thus the player's line of view on the ground plane.

#include "platform/scene/component.h"
#include "platform/scene/fields.h"
#include "platform/scene/object.h"

namespace dh {

class MouseLook : public Component {
public:
    /// Degrees per unit of the look axes.
    float sensitivity_x = 8;
    float sensitivity_y = 8;
    /// Pitch limits in degrees; positive looks up.
    float min_pitch = -85;
    float max_pitch = 85;
    bool invert_y = false;
    /// The pivot tilted by pitch (usually the camera's parent); optional.
    Ref<SceneObject> head;

    /// Current yaw of the body and pitch of the head, in degrees.
    float yaw() const { return yaw_; }
    float pitch() const { return pitch_; }
    /// Turns to the given yaw and pitch (clamped), as if the mouse had moved there.
    void look(float yaw, float pitch);

    void on_first_frame() override;
    void on_frame() override;

    static constexpr auto fields = std::tuple{
        field("sensitivity_x", &MouseLook::sensitivity_x), field("sensitivity_y", &MouseLook::sensitivity_y),
        field("min_pitch", &MouseLook::min_pitch),         field("max_pitch", &MouseLook::max_pitch),
        field("invert_y", &MouseLook::invert_y),           field("head", &MouseLook::head)};

private:
    void apply();
    float yaw_ = 0;
    float pitch_ = 0;
};

}  // namespace dh
