#pragma once
// The pause prompt's controls: while the game is paused it shows them (resume, settings, the
// controls list, back to the menu) with the pointer free and the arrow keys moving the focus;
// settings and the controls list open in place of them and go back to them. The prompt's
// keys stay the game state's own: Escape there quits and any other key resumes, unless the
// controls took it. While a phone-VR view is live it shows `vrPrompt` instead, when the scene
// gives one: texts drawn once per eye, the viewer's one button being the way back into play.
// The scene's `on_pause` runs as the pause begins and `on_resume` when play resumes (not when
// the pause ends by quitting or by going to the menu).

#include "platform/scene/behaviour.h"
#include "platform/scene/control_action.h"

namespace dh::frontend {

class pause_menu : public Behaviour {
public:
    /// The prompt's controls.
    Ref<SceneObject> prompt;
    /// The settings panel and the controls list, shown in place of the prompt's controls.
    Ref<SceneObject> settingsPanel;
    Ref<SceneObject> controlsPanel;
    /// Shown in place of `prompt` while a phone-VR view is live (optional).
    Ref<SceneObject> vrPrompt;
    /// The scene that `main_menu` loads.
    std::int32_t menuScene = 0;
    /// Run as the pause begins, and when play resumes after it.
    ControlAction on_pause;
    ControlAction on_resume;

    void on_frame() override;
    void on_destroy() override;
    void resume();
    void settings();
    void controls();
    void back();
    void main_menu();

    static constexpr auto fields = std::tuple{field("prompt", &pause_menu::prompt), field("settingsPanel", &pause_menu::settingsPanel),
                                              field("controlsPanel", &pause_menu::controlsPanel),
                                              field("menuScene", &pause_menu::menuScene),
                                              field("vrPrompt", &pause_menu::vrPrompt),
                                              field("on_pause", &pause_menu::on_pause),
                                              field("on_resume", &pause_menu::on_resume)};
    static constexpr auto operations =
        std::tuple{operation("resume", &pause_menu::resume), operation("settings", &pause_menu::settings),
                   operation("controls", &pause_menu::controls), operation("back", &pause_menu::back),
                   operation("main_menu", &pause_menu::main_menu)};

private:
    void show(SceneObject* panel);
    /// The prompt for the view in use: the per-eye one while a phone-VR view is live.
    SceneObject* current_prompt();
    void leave();
    bool paused_ = false;
    bool pointer_visible_ = false;
    bool pointer_locked_ = false;
};

}  // namespace dh::frontend
