#pragma once
// The menu's panels: the first screen, the main row (credits, controls, play), the touch-controls
// help, the credits panel and the play-mode choices. Each operation shows and hides its objects in
// a fixed order and keeps no state; the menu's controls run the operations.

#include "platform/scene/behaviour.h"

namespace dh::frontend {

class main_menu_controlle : public Behaviour {
public:
    Ref<SceneObject> logo;
    Ref<SceneObject> start_first;
    Ref<SceneObject> tovik;
    Ref<SceneObject> creditos;
    Ref<SceneObject> controles;
    Ref<SceneObject> jugar;
    Ref<SceneObject> return_controls;
    Ref<SceneObject> play_nomal;
    Ref<SceneObject> play_vr;
    Ref<SceneObject> return_play;
    Ref<SceneObject> cast;
    Ref<SceneObject> daydream;
    Ref<SceneObject> Controls_tactil;
    Ref<SceneObject> credits;

    /// The main row, from the first screen or from any panel.
    void second_screen();
    /// The touch-controls help.
    void controls();
    /// The play-mode choices.
    void play();
    /// The credits panel over the main row.
    void creidts();
    void normal();
    void vr();

    static constexpr auto fields = std::tuple{
        field("logo", &main_menu_controlle::logo),
        field("start_first", &main_menu_controlle::start_first),
        field("tovik", &main_menu_controlle::tovik),
        field("creditos", &main_menu_controlle::creditos),
        field("controles", &main_menu_controlle::controles),
        field("jugar", &main_menu_controlle::jugar),
        field("return_controls", &main_menu_controlle::return_controls),
        field("play_nomal", &main_menu_controlle::play_nomal),
        field("play_vr", &main_menu_controlle::play_vr),
        field("return_play", &main_menu_controlle::return_play),
        field("cast", &main_menu_controlle::cast),
        field("daydream", &main_menu_controlle::daydream),
        field("Controls_tactil", &main_menu_controlle::Controls_tactil),
        field("credits", &main_menu_controlle::credits)};
    static constexpr auto operations = std::tuple{
        operation("second_screen", &main_menu_controlle::second_screen),
        operation("controls", &main_menu_controlle::controls),
        operation("play", &main_menu_controlle::play),
        operation("creidts", &main_menu_controlle::creidts),
        operation("normal", &main_menu_controlle::normal),
        operation("vr", &main_menu_controlle::vr)};
};

}  // namespace dh::frontend
