#pragma once
// The on-screen controls of normal play, the children of its object (inactive in the scene):
// shown once a finger touches the screen and hidden again when a key or controller button goes
// down with no finger on it.
// The forward control's press and release run `walk_ahead` and `walk_by_axes` beside the input
// behaviour's `downer` and `upder`, so the walk follows the control only while it is held and
// the movement axes (keys, stick) at every other moment.

#include "platform/scene/behaviour.h"
#include "player/extended/FPSInputController.h"

namespace dh::player {

struct touch_controls : Behaviour {
    /// The player's input behaviour that the forward control drives.
    Ref<extended::FPSInputController> controller;

    /// The forward control went down: walk by it.
    void walk_ahead();
    /// The forward control came up: walk by the movement axes again.
    void walk_by_axes();
    void on_frame() override;

    static constexpr auto fields = std::tuple{field("controller", &touch_controls::controller)};
    static constexpr auto operations = std::tuple{operation("walk_ahead", &touch_controls::walk_ahead),
                                                  operation("walk_by_axes", &touch_controls::walk_by_axes)};

private:
    void show(bool on);
    bool shown_ = false;
};

}  // namespace dh::player
