#pragma once
// The main game state machine of a play scene. On creation it fills GameGlobals with the scene
// objects other behaviours need; every frame it runs the fade-in, play (flashlight switch,
// ambient light around the player, pause test), the pause prompt, game over and quitting.

#include "core/GameGlobals.h"
#include "platform/audio/audio_source.h"
#include "platform/scene/behaviour.h"

namespace dh {

template <>
struct EnumNames<core::MainGameState> {
    static constexpr std::pair<core::MainGameState, const char*> names[] = {
        {core::MainGameState::PAUSE, "PAUSE"},   {core::MainGameState::INIT, "INIT"},
        {core::MainGameState::FADE_IN, "FADE_IN"}, {core::MainGameState::MAIN, "MAIN"},
        {core::MainGameState::GAME_OVER, "GAME_OVER"}, {core::MainGameState::END, "END"}};
};

}  // namespace dh

namespace dh::core {

/// Fills the registry on creation and runs the main game state every frame.
class MainGame : public Behaviour {
public:
    /// Copy of GameGlobals::mainGameState taken at the end of every frame, for inspection.
    MainGameState debugGameState = MainGameState::PAUSE;
    /// Declared and never used.
    float sfxTimer = 0;
    /// Opacity of the fade screen during the fade-in; 1 is opaque.
    float dayFadeValue = 0;
    /// Phase of the fade-in: 0 hold, 1 fading, 2 done.
    float fadeMode = 0;
    /// Remaining hold time of phase 0, in seconds.
    float fadeTimer = 0;
    /// Child "playerAmbientLight" of the main camera; carries a light.
    Ref<SceneObject> playerAmbientLight;
    /// Set on creation, read nowhere.
    float endDelay = 0;
    /// Set on creation, read nowhere.
    std::int32_t endMode = 0;
    /// Intensity given to the ambient light each frame.
    float ambientLightIntens = 0;
    /// The ambient light's intensity on creation: the ceiling of its ramp.
    float ambientLightMax = 0;
    /// Audio sources of "Sounds/flashlight": 0 sounds on switching on, 1 on switching off.
    RefList<AudioSource> flashlightSounds;

    void on_create() override;
    void on_frame() override;
    /// The flashlight switch of the F key, for a control (the phone-VR viewer's button); it acts
    /// only during play, as the key does.
    void switchFlashlight();
    /// Leaves the pause prompt for play, as any key there does; nothing outside the prompt.
    void resume();

    static constexpr auto fields = std::tuple{
        field("debugGameState", &MainGame::debugGameState),
        field("sfxTimer", &MainGame::sfxTimer),
        field("dayFadeValue", &MainGame::dayFadeValue),
        field("fadeMode", &MainGame::fadeMode),
        field("fadeTimer", &MainGame::fadeTimer),
        field("playerAmbientLight", &MainGame::playerAmbientLight),
        field("endDelay", &MainGame::endDelay),
        field("endMode", &MainGame::endMode),
        field("ambientLightIntens", &MainGame::ambientLightIntens),
        field("ambientLightMax", &MainGame::ambientLightMax),
        field("flashlightSounds", &MainGame::flashlightSounds)};
    static constexpr auto operations = std::tuple{operation("switchFlashlight", &MainGame::switchFlashlight),
                                                  operation("resume", &MainGame::resume)};

private:
    void playerMainControl();
    void toggleFlashlight();
    void stopPlayer();
};

}  // namespace dh::core
