/*
 * Unlocks and shows the pointer and lets the arrow keys move UI focus; on_destroy turns off only
 * the focus setting.
 */
#include "frontend/menu_input.h"

#include "platform/render/ui/ui_system.h"

namespace dh::frontend {

void menu_input::on_create() {
    input().set_pointer_locked(false);
    input().set_pointer_visible(true);
    if (UiSystem* ui = UiSystem::find(world())) ui->set_arrow_keys_move_focus(true);
}

void menu_input::on_destroy() {
    if (UiSystem* ui = UiSystem::find(world())) ui->set_arrow_keys_move_focus(false);
}

}  // namespace dh::frontend
