#pragma once
// The screen-filling overlays of a play scene on the main camera's children: fade screen,
// screen flash, tinted shock image, game-over screen and pause prompt. Other behaviours set the
// show-flags and values below; every frame they become each overlay's visibility and tint.

#include "platform/render/mesh_renderer.h"
#include "platform/scene/behaviour.h"

namespace dh::core {

/// Turns the HUD flags into overlay visibility and opacity; flash and shock fade by themselves.
class HUDDisplay : public Behaviour {
public:
    /// Show the fade screen.
    bool showFadeScreen = true;
    /// A screen flash is running; cleared when it has faded.
    bool showFlashScreen = false;
    /// Show the game-over screen.
    bool showGameOver = false;
    /// Show the pause prompt.
    bool showPause = false;
    /// A shock image is running; cleared when it has faded.
    bool showShockImage = false;
    /// Opacity of the fade screen, 0 to 1; it changes only when a caller writes it.
    float fadeScreenValue = 1;
    /// Current opacity of the flash; falls by 0.3 a second.
    float flashScreenValue = 0;
    /// Current opacity of the shock image; falls by 1.5 a second.
    float shockImageValue = 0;
    /// Child "flashScreen".
    Ref<SceneObject> flashScreen;
    /// Child "fadeScreen".
    Ref<SceneObject> fadeScreen;
    /// Child "gameOver".
    Ref<SceneObject> gameOverScreen;
    /// Child "exitGame".
    Ref<SceneObject> pauseScreen;
    /// Child "shockImage".
    Ref<SceneObject> shockImage;
    /// Renderer of `flashScreen`.
    Ref<MeshRenderer> rendererFlashScreen;
    /// Renderer of `fadeScreen`.
    Ref<MeshRenderer> rendererFadeScreen;
    /// Renderer of `shockImage`.
    Ref<MeshRenderer> rendererShockImage;
    /// Tint of the shock image; its alpha is not used.
    Color shockColor{0, 0, 0, 0};

    void on_create() override;
    void on_frame() override;

    static constexpr auto fields = std::tuple{
        field("showFadeScreen", &HUDDisplay::showFadeScreen),
        field("showFlashScreen", &HUDDisplay::showFlashScreen),
        field("showGameOver", &HUDDisplay::showGameOver),
        field("showPause", &HUDDisplay::showPause),
        field("showShockImage", &HUDDisplay::showShockImage),
        field("fadeScreenValue", &HUDDisplay::fadeScreenValue),
        field("flashScreenValue", &HUDDisplay::flashScreenValue),
        field("shockImageValue", &HUDDisplay::shockImageValue),
        field("flashScreen", &HUDDisplay::flashScreen),
        field("fadeScreen", &HUDDisplay::fadeScreen),
        field("gameOverScreen", &HUDDisplay::gameOverScreen),
        field("pauseScreen", &HUDDisplay::pauseScreen),
        field("shockImage", &HUDDisplay::shockImage),
        field("rendererFlashScreen", &HUDDisplay::rendererFlashScreen),
        field("rendererFadeScreen", &HUDDisplay::rendererFadeScreen),
        field("rendererShockImage", &HUDDisplay::rendererShockImage),
        field("shockColor", &HUDDisplay::shockColor)};
};

}  // namespace dh::core
