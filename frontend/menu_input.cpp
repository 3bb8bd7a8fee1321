#include "frontend/menu_input.h"

#include "platform/render/ui/ui_system.h"

namespace dh::frontend {

namespace {
constexpr int kPadEast = 1;
}

void menu_input::on_create() {
    input().set_pointer_locked(false);
    input().set_pointer_visible(true);
    if (UiSystem* ui = UiSystem::find(world())) ui->set_arrow_keys_move_focus(true);
}

void menu_input::on_destroy() {
    if (UiSystem* ui = UiSystem::find(world())) ui->set_arrow_keys_move_focus(false);
}

void menu_input::on_frame() {
    if (!input().key_down(Key::Escape) && !input().pad_down(kPadEast)) return;
    for (const auto& control : back)
        if (control && control->object().active_in_scene() && control->enabled()) {
            control->click();
            return;
        }
}

}  // namespace dh::frontend
