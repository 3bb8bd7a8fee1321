/*
 * Looks up the scene's shared objects once, then steps a single state held in GameGlobals. The
 * usual path is INIT, FADE_IN, MAIN and then GAME_OVER; Escape leads from MAIN to PAUSE, and from
 * there back to MAIN or on to END. The fade and the pause prompt reach the screen only through the
 * HUD's flags and values. Flashlight and ambient light are handled during MAIN, where one is on
 * while the other is off.
 */
#include "core/MainGame.h"

#include "core/HUDDisplay.h"
#include "platform/physics/character_body.h"
#include "platform/physics/character_motor.h"
#include "platform/render/light.h"
#include "platform/render/ui/ui_system.h"

namespace dh::core {

namespace {
/// Stores a lookup's result in a registry entry. A found target keeps the entry's own name for
/// later diagnostics (its scene may be gone by then); a failed lookup names what was looked for.
template <class T>
void fill(Ref<T>& entry, Ref<T> found) {
    // Read before the assignment, which replaces the entry together with its label.
    const char* name = entry.label();
    entry = found;
    if (found) entry.set_label(name);
}
}  // namespace

// The order of the lookups matters, because later ones go through entries filled earlier: the
// camera comes before its placement, HUD, ambient light and flashlight, the player before its
// reference points and body, and "Sounds" before the flashlight sources.
void MainGame::on_create() {
    const bool development = app().is_development();
    input().set_pointer_visible(development);
    input().set_pointer_locked(!development);

    fill(GameGlobals::of(world()).mainCamera, world().find("MainCamera"));
    fill(GameGlobals::of(world()).mainCameraTransform,
         Ref<Placement>(GameGlobals::of(world()).mainCamera->placement()));
    fill(GameGlobals::of(world()).mainGame, object().get<MainGame>());
    fill(GameGlobals::of(world()).main, world().find("Main"));
    fill(GameGlobals::of(world()).player, world().find("Player"));
    Placement& player = GameGlobals::of(world()).player->placement();
    fill(GameGlobals::of(world()).playerRefPosLeft, player.find("refLeft"));
    fill(GameGlobals::of(world()).playerRefPosRight, player.find("refRight"));
    fill(GameGlobals::of(world()).playerRefPosFront, player.find("refFront"));
    fill(GameGlobals::of(world()).playerRefPosBack, player.find("refBack"));
    fill(GameGlobals::of(world()).hudDisplay, GameGlobals::of(world()).mainCamera->get<HUDDisplay>());
    fill(GameGlobals::of(world()).sounds, world().find("Sounds"));
    flashlightSounds = GameGlobals::of(world()).sounds->child("flashlight")->get_all<AudioSource>();
    playerAmbientLight = GameGlobals::of(world()).mainCamera->child("playerAmbientLight");
    playerAmbientLight->set_active(true);
    fill(GameGlobals::of(world()).playerCharacterController, GameGlobals::of(world()).player->get<CharacterBody>());
    fill(GameGlobals::of(world()).flashlight,
         GameGlobals::of(world()).mainCameraTransform->object().find("null/flashlight"));
    fill(GameGlobals::of(world()).shockEffects, world().find("ShockEffects"));

    // Makes the first on_frame run the INIT case, which sets up the fade.
    GameGlobals::of(world()).mainGameState = MainGameState::INIT;
    GameGlobals::of(world()).gameOver = false;
    GameGlobals::of(world()).flashlightActive = false;
    GameGlobals::of(world()).flashlight->set_active(false);
    GameGlobals::of(world()).playerCharacterController->set_detect_collisions(true);
    GameGlobals::of(world()).playerDisabled = false;

    endDelay = 0;
    endMode = 0;
    // Taken before playerMainControl starts to overwrite the light's intensity; read later, the
    // ceiling would be wherever the ramp then stood.
    ambientLightIntens = ambientLightMax = playerAmbientLight->get<Light>()->intensity;
}

void MainGame::on_frame() {
    switch (GameGlobals::of(world()).mainGameState) {
    case MainGameState::PAUSE: {
        HUDDisplay& hud = *GameGlobals::of(world()).hudDisplay;
        hud.showPause = true;
        // Keys and presses that worked the prompt's on-screen controls (moving the focus,
        // confirming, a back control, a click) are theirs alone.
        const UiSystem* ui = UiSystem::find(world());
        if (ui && ui->took_input()) break;
        // Escape is tested first: it always quits from the pause prompt.
        if (input().key_down(Key::Escape)) {
            // Undoes the time stop made on entering the pause. Quitting itself waits for the END
            // case on the next frame.
            time().set_scale(1);
            hud.showPause = false;
            hud.showFadeScreen = true;
            hud.fadeScreenValue = 1;
            GameGlobals::of(world()).mainGameState = MainGameState::END;
        } else if (input().any_key_down()) {
            resume();
        }
        break;
    }
    case MainGameState::INIT:
        // One second of hold at full opacity, then one second of fading, since dayFadeValue falls
        // from 1 by the frame time. Play therefore starts about 2 seconds after INIT.
        fadeTimer = 1;
        fadeMode = 0;
        dayFadeValue = 1;
        GameGlobals::of(world()).hudDisplay->showFadeScreen = true;
        GameGlobals::of(world()).hudDisplay->fadeScreenValue = dayFadeValue;
        GameGlobals::of(world()).mainGameState = MainGameState::FADE_IN;
        break;
    case MainGameState::FADE_IN:
        if (fadeMode == 0) {
            fadeTimer -= time().delta();
            if (fadeTimer <= 0) fadeMode = 1;
        } else if (fadeMode == 1) {
            dayFadeValue -= time().delta();
            if (dayFadeValue <= 0) {
                // The assignment after this block passes this 1 on to the HUD. It is not seen,
                // because showFadeScreen is cleared in the same pass.
                dayFadeValue = 1;
                fadeMode = 2;
                fadeTimer = 2;
                GameGlobals::of(world()).hudDisplay->showFadeScreen = false;
                GameGlobals::of(world()).mainGameState = MainGameState::MAIN;
            }
            GameGlobals::of(world()).hudDisplay->fadeScreenValue = dayFadeValue;
        }
        break;
    case MainGameState::MAIN:
        // Tested before Escape, so if both happen in one frame the pause wins. The gameOver flag
        // stays set, and the first MAIN frame after resuming moves to GAME_OVER.
        if (GameGlobals::of(world()).gameOver) GameGlobals::of(world()).mainGameState = MainGameState::GAME_OVER;
        if (input().key_down(Key::Escape)) {
            GameGlobals::of(world()).playerDisabled = true;
            GameGlobals::of(world()).mainGameState = MainGameState::PAUSE;
            GameGlobals::of(world()).player->set_active(false);
            time().set_scale(0);
        }
        // Also runs in the frame that enters the pause, so the playerDisabled just set reaches the
        // character body at once.
        playerMainControl();
        // The GAME_OVER case does nothing, so the frame of the transition is where the player has
        // to be stopped.
        if (GameGlobals::of(world()).mainGameState == MainGameState::GAME_OVER) stopPlayer();
        break;
    case MainGameState::GAME_OVER:
        break;
    case MainGameState::END:
        app().quit();
        break;
    }
    debugGameState = GameGlobals::of(world()).mainGameState;
}

void MainGame::resume() {
    // Without this test a call during the fade-in or after game over would jump straight into
    // play.
    if (GameGlobals::of(world()).mainGameState != MainGameState::PAUSE) return;
    time().set_scale(1);
    GameGlobals::of(world()).hudDisplay->showPause = false;
    GameGlobals::of(world()).playerDisabled = false;
    GameGlobals::of(world()).mainGameState = MainGameState::MAIN;
    GameGlobals::of(world()).player->set_active(true);
}

void MainGame::playerMainControl() {
    // Rewritten on each play frame, so collisions return by themselves once resume has cleared
    // playerDisabled.
    GameGlobals::of(world()).playerCharacterController->set_detect_collisions(!GameGlobals::of(world()).playerDisabled);

    if (input().key_down(Key::F) || input().button_down(Button::Flashlight)) toggleFlashlight();

    if (playerAmbientLight->active_in_scene()) {
        // Rises by 0.25 a second: with a ceiling of 0.5 the light needs 2 seconds from dark. The
        // reset to 0 in the other branch makes it start from dark each time the flashlight goes
        // off.
        ambientLightIntens += 0.25f * time().delta();
        if (ambientLightIntens >= ambientLightMax) ambientLightIntens = ambientLightMax;
    } else {
        ambientLightIntens = 0;
    }

    playerAmbientLight->get<Light>()->intensity = ambientLightIntens;
}

void MainGame::stopPlayer() {
    // Play has ended: the player's walk and jump stop with it (the view still turns).
    if (Ref<CharacterMotor> motor = GameGlobals::of(world()).player->get<CharacterMotor>()) motor->set_enabled(false);
}

void MainGame::switchFlashlight() {
    // The F key reaches toggleFlashlight only through the MAIN case; a call from outside needs the
    // same limit stated here.
    if (GameGlobals::of(world()).mainGameState == MainGameState::MAIN) toggleFlashlight();
}

void MainGame::toggleFlashlight() {
    // The sound is chosen from the state before the flip: a lit flashlight is about to go off, so
    // it plays source 1. The list must hold at least two sources.
    if (GameGlobals::of(world()).flashlightActive) flashlightSounds[1]->play();
    else flashlightSounds[0]->play();
    GameGlobals::of(world()).flashlightActive = !GameGlobals::of(world()).flashlightActive;
    GameGlobals::of(world()).flashlight->set_active(GameGlobals::of(world()).flashlightActive);
    playerAmbientLight->set_active(!GameGlobals::of(world()).flashlightActive);
}

}  // namespace dh::core
