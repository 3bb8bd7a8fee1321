#include "player/touch_controls.h"

namespace dh::player {

void touch_controls::walk_ahead() { controller->movement = 1; }

void touch_controls::walk_by_axes() { controller->movement = 0; }

void touch_controls::on_frame() {
    const Input& in = input();
    if (in.touch_count() > 0) show(true);
    else if (shown_ && in.any_key_down() && !in.pointer_down(0)) show(false);
}

void touch_controls::show(bool on) {
    // A control switched off while held forgets its release: let go of the walk here.
    if (!on && controller && controller->follow != 0) {
        controller->upder();
        walk_by_axes();
    }
    shown_ = on;
    for (const auto& child : object().children()) child->set_active(on);
}

}  // namespace dh::player
