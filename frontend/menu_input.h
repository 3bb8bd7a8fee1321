#pragma once
// The menu's pointer and keys: frees the pointer (shown, not held, whatever the scene before
// left it) and lets the arrow keys move the focus while the menu lives. Escape and the
// controller's east button work the menu's back controls (marked "cancel" in the scene).

#include "platform/scene/behaviour.h"

namespace dh::frontend {

class menu_input : public Behaviour {
public:
    void on_create() override;
    void on_destroy() override;
};

}  // namespace dh::frontend
