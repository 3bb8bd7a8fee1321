#include "frontend/pause_menu.h"

#include "core/GameGlobals.h"
#include "core/MainGame.h"
#include "platform/render/ui/ui_system.h"
#include "platform/render/vr/stereo_viewer.h"
#include "platform/scene/scene_manager.h"

namespace dh::frontend {

void pause_menu::on_frame() {
    const bool paused = core::GameGlobals::of(world()).mainGameState == core::MainGameState::PAUSE;
    if (paused == paused_) return;
    if (!paused) {
        leave();
        return;
    }
    paused_ = true;
    pointer_visible_ = input().pointer_visible();
    pointer_locked_ = input().pointer_locked();
    input().set_pointer_visible(true);
    input().set_pointer_locked(false);
    if (UiSystem* ui = UiSystem::find(world())) ui->set_arrow_keys_move_focus(true);
    show(current_prompt());
    on_pause.run(world());
}

SceneObject* pause_menu::current_prompt() {
    if (vrPrompt && StereoViewer::active(world())) return vrPrompt.get();
    return prompt.get();
}

void pause_menu::leave() {
    paused_ = false;
    input().set_pointer_visible(pointer_visible_);
    input().set_pointer_locked(pointer_locked_);
    if (UiSystem* ui = UiSystem::find(world())) ui->set_arrow_keys_move_focus(false);
    show(nullptr);
    if (core::GameGlobals::of(world()).mainGameState == core::MainGameState::MAIN) on_resume.run(world());
}

void pause_menu::on_destroy() {
    if (!paused_) return;
    if (UiSystem* ui = UiSystem::find(world())) ui->set_arrow_keys_move_focus(false);
}

void pause_menu::show(SceneObject* panel) {
    for (SceneObject* o : {prompt.get(), settingsPanel.get(), controlsPanel.get(), vrPrompt.get()})
        if (o && o != panel) o->set_active(false);
    if (panel) panel->set_active(true);
}

void pause_menu::resume() {
    if (core::GameGlobals::of(world()).mainGame) core::GameGlobals::of(world()).mainGame->resume();
    if (core::GameGlobals::of(world()).mainGameState != core::MainGameState::PAUSE && paused_) leave();
}

void pause_menu::settings() {
    if (paused_) show(settingsPanel.get());
}

void pause_menu::controls() {
    if (paused_) show(controlsPanel.get());
}

void pause_menu::back() {
    if (paused_) show(current_prompt());
}

void pause_menu::main_menu() {
    if (!paused_) return;
    // The pause stopped the clock; the menu runs on it.
    time().set_scale(1);
    scenes().load(menuScene);
}

}  // namespace dh::frontend
