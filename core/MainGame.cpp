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
    const char* name = entry.label();
    entry = found;
    if (found) entry.set_label(name);
}
}  // namespace

void MainGame::on_create() {
    const bool development = app().is_development();
    input().set_pointer_visible(development);
    input().set_pointer_locked(!development);

    fill(GameGlobals::mainCamera, world().find("MainCamera"));
    fill(GameGlobals::mainCameraTransform, Ref<Placement>(GameGlobals::mainCamera->placement()));
    fill(GameGlobals::mainGame, object().get<MainGame>());
    fill(GameGlobals::main, world().find("Main"));
    fill(GameGlobals::player, world().find("Player"));
    Placement& player = GameGlobals::player->placement();
    fill(GameGlobals::playerRefPosLeft, player.find("refLeft"));
    fill(GameGlobals::playerRefPosRight, player.find("refRight"));
    fill(GameGlobals::playerRefPosFront, player.find("refFront"));
    fill(GameGlobals::playerRefPosBack, player.find("refBack"));
    fill(GameGlobals::hudDisplay, GameGlobals::mainCamera->get<HUDDisplay>());
    fill(GameGlobals::sounds, world().find("Sounds"));
    flashlightSounds = GameGlobals::sounds->child("flashlight")->get_all<AudioSource>();
    playerAmbientLight = GameGlobals::mainCamera->child("playerAmbientLight");
    playerAmbientLight->set_active(true);
    fill(GameGlobals::playerCharacterController, GameGlobals::player->get<CharacterBody>());
    fill(GameGlobals::flashlight, GameGlobals::mainCameraTransform->object().find("null/flashlight"));
    fill(GameGlobals::shockEffects, world().find("ShockEffects"));

    GameGlobals::mainGameState = MainGameState::INIT;
    GameGlobals::gameOver = false;
    GameGlobals::flashlightActive = false;
    GameGlobals::flashlight->set_active(false);
    GameGlobals::playerCharacterController->set_detect_collisions(true);
    GameGlobals::playerDisabled = false;

    endDelay = 0;
    endMode = 0;
    ambientLightIntens = ambientLightMax = playerAmbientLight->get<Light>()->intensity;
}

void MainGame::on_frame() {
    switch (GameGlobals::mainGameState) {
    case MainGameState::PAUSE: {
        HUDDisplay& hud = *GameGlobals::hudDisplay;
        hud.showPause = true;
        // Keys and presses that worked the prompt's on-screen controls (moving the focus,
        // confirming, a back control, a click) are theirs alone.
        const UiSystem* ui = UiSystem::find(world());
        if (ui && ui->took_input()) break;
        // Escape is tested first: it always quits from the pause prompt.
        if (input().key_down(Key::Escape)) {
            time().set_scale(1);
            hud.showPause = false;
            hud.showFadeScreen = true;
            hud.fadeScreenValue = 1;
            GameGlobals::mainGameState = MainGameState::END;
        } else if (input().any_key_down()) {
            resume();
        }
        break;
    }
    case MainGameState::INIT:
        fadeTimer = 1;
        fadeMode = 0;
        dayFadeValue = 1;
        GameGlobals::hudDisplay->showFadeScreen = true;
        GameGlobals::hudDisplay->fadeScreenValue = dayFadeValue;
        GameGlobals::mainGameState = MainGameState::FADE_IN;
        break;
    case MainGameState::FADE_IN:
        if (fadeMode == 0) {
            fadeTimer -= time().delta();
            if (fadeTimer <= 0) fadeMode = 1;
        } else if (fadeMode == 1) {
            dayFadeValue -= time().delta();
            if (dayFadeValue <= 0) {
                dayFadeValue = 1;
                fadeMode = 2;
                fadeTimer = 2;
                GameGlobals::hudDisplay->showFadeScreen = false;
                GameGlobals::mainGameState = MainGameState::MAIN;
            }
            GameGlobals::hudDisplay->fadeScreenValue = dayFadeValue;
        }
        break;
    case MainGameState::MAIN:
        if (GameGlobals::gameOver) GameGlobals::mainGameState = MainGameState::GAME_OVER;
        if (input().key_down(Key::Escape)) {
            GameGlobals::playerDisabled = true;
            GameGlobals::mainGameState = MainGameState::PAUSE;
            GameGlobals::player->set_active(false);
            time().set_scale(0);
        }
        playerMainControl();
        if (GameGlobals::mainGameState == MainGameState::GAME_OVER) stopPlayer();
        break;
    case MainGameState::GAME_OVER:
        break;
    case MainGameState::END:
        app().quit();
        break;
    }
    debugGameState = GameGlobals::mainGameState;
}

void MainGame::resume() {
    if (GameGlobals::mainGameState != MainGameState::PAUSE) return;
    time().set_scale(1);
    GameGlobals::hudDisplay->showPause = false;
    GameGlobals::playerDisabled = false;
    GameGlobals::mainGameState = MainGameState::MAIN;
    GameGlobals::player->set_active(true);
}

void MainGame::playerMainControl() {
    GameGlobals::playerCharacterController->set_detect_collisions(!GameGlobals::playerDisabled);

    if (input().key_down(Key::F) || input().button_down(Button::Flashlight)) toggleFlashlight();

    if (playerAmbientLight->active_in_scene()) {
        ambientLightIntens += 0.25f * time().delta();
        if (ambientLightIntens >= ambientLightMax) ambientLightIntens = ambientLightMax;
    } else {
        ambientLightIntens = 0;
    }

    playerAmbientLight->get<Light>()->intensity = ambientLightIntens;
}

void MainGame::stopPlayer() {
    // Play has ended: the player's walk and jump stop with it (the view still turns).
    if (Ref<CharacterMotor> motor = GameGlobals::player->get<CharacterMotor>()) motor->set_enabled(false);
}

void MainGame::switchFlashlight() {
    if (GameGlobals::mainGameState == MainGameState::MAIN) toggleFlashlight();
}

void MainGame::toggleFlashlight() {
    if (GameGlobals::flashlightActive) flashlightSounds[1]->play();
    else flashlightSounds[0]->play();
    GameGlobals::flashlightActive = !GameGlobals::flashlightActive;
    GameGlobals::flashlight->set_active(GameGlobals::flashlightActive);
    playerAmbientLight->set_active(!GameGlobals::flashlightActive);
}

}  // namespace dh::core
