#pragma once
// The way back to the menu from a control: swaps objects, plays a suspense sound and a door
// sound, and five seconds later loads the menu; once per life of the behaviour.

#include <memory>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/scene/behaviour.h"

namespace dh::frontend {

class exit_menu : public Behaviour {
public:
    /// Switched off by Main_Menu.
    Ref<SceneObject> a;
    /// Switched on by Main_Menu.
    Ref<SceneObject> b;
    /// Switched off by Main_Menu.
    Ref<SceneObject> c;
    std::shared_ptr<AudioClip> suspense;
    std::shared_ptr<AudioClip> door;
    Ref<AudioSource> susSource;
    Ref<AudioSource> doorsource;
    /// Main_Menu has run.
    bool played = false;

    void on_first_frame() override;
    /// The exit sequence.
    void Main_Menu();
    void loadmenu();

    static constexpr auto fields = std::tuple{
        field("a", &exit_menu::a),       field("b", &exit_menu::b),         field("c", &exit_menu::c),
        field("suspense", &exit_menu::suspense), field("door", &exit_menu::door),
        field("susSource", &exit_menu::susSource), field("doorsource", &exit_menu::doorsource),
        field("played", &exit_menu::played)};
    static constexpr auto operations =
        std::tuple{operation("Main_Menu", &exit_menu::Main_Menu), operation("loadmenu", &exit_menu::loadmenu)};
};

}  // namespace dh::frontend
