#pragma once
// The triggers of the stairs section of the house: the start that brings the stairs' sounds and
// scare, the timed jump scare with its fading screen, the two that switch the section off again,
// and the two that raise and lower the player's breathing ("breather_sound").

#include "events/ScriptedTrigger.h"

namespace dh::events {

/// Every entry: switches `Sounds` and `ScareJumpStairs` on and sets the breathing to 0.5.
struct Start_Stairs : ScriptedTrigger {
    Ref<SceneObject> Sounds;
    /// Never used.
    Ref<SceneObject> Breather;
    Ref<SceneObject> ScareJumpStairs;

    void on_enter() override;

    static constexpr auto fields = std::tuple{field("Sounds", &Start_Stairs::Sounds),
                                              field("Breather", &Start_Stairs::Breather),
                                              field("ScareJumpStairs", &Start_Stairs::ScareJumpStairs)};
};

/// Once: light, figure and fading screen on with the shock sound; the screen fades in from 0.5 s
/// to 3.5 s, the figure goes at 3.6 s, `Character` moves to `X` at 3.8 s, the screen fades out
/// from 4.5 s, everything is off at 7.6 s; the breathing steps down 0.4, 0.3, 0.2, 0.1. The keys
/// L and O start the fade-in and the fade-out by hand.
struct ScareJump_Stairs : ScriptedTrigger {
    std::shared_ptr<AudioClip> shockaudio;

private:
    Ref<AudioSource> audio_;

public:
    Ref<SceneObject> LightScareJump;
    Ref<SceneObject> ScareJump;
    /// The fading screen; its renderer's material takes "_Color".
    Ref<SceneObject> FaderObject;
    /// Colour of the fading screen; the fade drives its alpha.
    Color colourPicker{0.5f, 0.5f, 0.5f, 1};

private:
    float lerpTime_ = 3;
    float currentLerpTime_ = 0;
    bool lerping_ = false;
    bool deslerping_ = false;
    float deslerptime_ = 3;  // time left in the fade-out; never restored
    bool once_ = false;

public:
    Ref<SceneObject> Character;
    Ref<SceneObject> X;

    void on_first_frame() override;
    void on_enter() override;
    void on_frame() override;
    /// Starts the fade-in.
    void FadeIn();
    /// Switches the light and the figure off.
    void deactivatejumpscare();
    /// Moves `Character` to `X`.
    void Teleport();
    /// Starts the fade-out.
    void FadeOut();
    /// Sets the breathing to 0.1.
    void sounds();
    /// Switches the figure, the screen and the light off.
    void eliminate();

    /// The fade's state, for tests and inspection.
    bool lerping() const { return lerping_; }
    bool deslerping() const { return deslerping_; }
    float deslerptime() const { return deslerptime_; }

    static constexpr auto fields = std::tuple{
        field("shockaudio", &ScareJump_Stairs::shockaudio), field("LightScareJump", &ScareJump_Stairs::LightScareJump),
        field("ScareJump", &ScareJump_Stairs::ScareJump),   field("FaderObject", &ScareJump_Stairs::FaderObject),
        field("colourPicker", &ScareJump_Stairs::colourPicker), field("Character", &ScareJump_Stairs::Character),
        field("X", &ScareJump_Stairs::X)};
    static constexpr auto operations = std::tuple{
        operation("FadeIn", &ScareJump_Stairs::FadeIn),   operation("deactivatejumpscare", &ScareJump_Stairs::deactivatejumpscare),
        operation("Teleport", &ScareJump_Stairs::Teleport), operation("FadeOut", &ScareJump_Stairs::FadeOut),
        operation("sounds", &ScareJump_Stairs::sounds),   operation("eliminate", &ScareJump_Stairs::eliminate)};

private:
    void paint_fader();
};

/// Once: switches `stairs`, `sounds`, `main` and `him` off and plays `sound`.
struct eliminate_stairs_1 : ScriptedTrigger {
    Ref<SceneObject> stairs;
    /// Never used.
    Ref<SceneObject> me;
    Ref<SceneObject> him;
    Ref<SceneObject> sounds;
    Ref<SceneObject> main;
    std::shared_ptr<AudioClip> sound;
    Ref<AudioSource> source;

    void on_first_frame() override;
    void on_enter() override;

    static constexpr auto fields = std::tuple{
        field("stairs", &eliminate_stairs_1::stairs), field("me", &eliminate_stairs_1::me),
        field("him", &eliminate_stairs_1::him),       field("sounds", &eliminate_stairs_1::sounds),
        field("main", &eliminate_stairs_1::main),     field("sound", &eliminate_stairs_1::sound),
        field("source", &eliminate_stairs_1::source)};

private:
    bool played_ = false;
};

/// Every entry: switches `stairs`, `sounds`, `main`, `me` and `him` off.
struct eliminate_stairs_2 : ScriptedTrigger {
    Ref<SceneObject> stairs;
    Ref<SceneObject> me;
    Ref<SceneObject> him;
    Ref<SceneObject> sounds;
    Ref<SceneObject> main;

    void on_enter() override;

    static constexpr auto fields =
        std::tuple{field("stairs", &eliminate_stairs_2::stairs), field("me", &eliminate_stairs_2::me),
                   field("him", &eliminate_stairs_2::him), field("sounds", &eliminate_stairs_2::sounds),
                   field("main", &eliminate_stairs_2::main)};
};

/// Every entry: breathing 0.6. One second after its first frame, `Restaure` sets it back to 0.3.
struct enter_LF_Breather : ScriptedTrigger {
    void on_first_frame() override;
    void on_enter() override;
    /// Sets the breathing to 0.3 and logs the stored value.
    void Restaure();

    static constexpr auto operations = std::tuple{operation("Restaure", &enter_LF_Breather::Restaure)};
};

/// Every entry: breathing 0.3.
struct exit_LF_Breather : ScriptedTrigger {
    void on_enter() override;
};

}  // namespace dh::events
