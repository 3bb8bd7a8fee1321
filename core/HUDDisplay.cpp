/*
 * Polls the public flags once a frame and pushes them into the overlay objects, so a caller need
 * only write flags and values. Creation looks up the children and renderers that every later frame
 * dereferences. The fade screen keeps the opacity it is given, while flash and shock run down and
 * clear their own flags. Starting one of those two takes both the flag and a start value: raised
 * at 0, it ends as soon as the clock advances.
 */
#include "core/HUDDisplay.h"

namespace dh::core {

namespace {
constexpr const char* kTint = "_TintColor";
}

void HUDDisplay::on_create() {
    SceneObject& self = object();
    fadeScreen = self.child("fadeScreen");
    flashScreen = self.child("flashScreen");
    gameOverScreen = self.child("gameOver");
    pauseScreen = self.child("exitGame");
    shockImage = self.child("shockImage");

    rendererFlashScreen = flashScreen->get<MeshRenderer>();
    rendererFadeScreen = fadeScreen->get<MeshRenderer>();
    rendererShockImage = shockImage->get<MeshRenderer>();

    // The fade and flash screens keep their scene state until the first on_frame applies their
    // flags.
    gameOverScreen->set_active(false);
    pauseScreen->set_active(false);
    shockImage->set_active(false);
}

void HUDDisplay::on_frame() {
    pauseScreen->set_active(showPause);
    gameOverScreen->set_active(showGameOver);

    if (!showFadeScreen) {
        fadeScreen->set_active(false);
    } else {
        if (!fadeScreen->active_in_scene()) fadeScreen->set_active(true);
        rendererFadeScreen->material()->set_color(kTint, Color{1, 1, 1, fadeScreenValue});
    }

    // Flash and shock are drawn with the value as it stood before this frame's decrease.
    if (!showFlashScreen) {
        flashScreen->set_active(false);
    } else {
        if (!flashScreen->active_in_scene()) flashScreen->set_active(true);
        rendererFlashScreen->material()->set_color(kTint, Color{1, 1, 1, flashScreenValue});
        // Scaled by the frame time, so a flash started at 0.6 lasts about 2 seconds at any frame
        // rate.
        flashScreenValue -= 0.3f * time().delta();
        if (flashScreenValue < 0) {
            flashScreenValue = 0;
            flashScreen->set_active(false);
            showFlashScreen = false;
        }
    }

    if (!showShockImage) {
        shockImage->set_active(false);
    } else {
        if (!shockImage->active_in_scene()) shockImage->set_active(true);
        rendererShockImage->material()->set_color(kTint,
                                                  Color{shockColor.r, shockColor.g, shockColor.b, shockImageValue});
        shockImageValue -= 1.5f * time().delta();
        if (shockImageValue < 0) {
            shockImageValue = 0;
            shockImage->set_active(false);
            showShockImage = false;
        }
    }
}

}  // namespace dh::core
