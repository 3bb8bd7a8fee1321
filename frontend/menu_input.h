#pragma once
// The menu's pointer and keys: frees the pointer (shown, not held, whatever the scene before
// left it), lets the arrow keys move the focus while the menu lives, and Escape or the
// controller's east button works the first back control that shows.

#include "platform/render/ui/screen_control.h"
#include "platform/scene/behaviour.h"

namespace dh::frontend {

class menu_input : public Behaviour {
public:
    /// The back controls, in the order they are tried.
    RefList<ScreenControl> back;

    void on_create() override;
    void on_frame() override;
    void on_destroy() override;

    static constexpr auto fields = std::tuple{field("back", &menu_input::back)};
};

}  // namespace dh::frontend
