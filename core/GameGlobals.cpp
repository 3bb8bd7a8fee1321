/*
 * Returns a registry to the state its member initializers give it, with empty references and no
 * scene object destroyed, since it owns none.
 */
#include "core/GameGlobals.h"

namespace dh::core {

void GameGlobals::reset() {
    // Each reference is rebuilt with the same label as in the header; a member added there needs a
    // line here too, or it keeps its old value.
    mainCamera = Ref<SceneObject>(nullptr, "GameGlobals.mainCamera");
    mainCameraTransform = Ref<Placement>(nullptr, "GameGlobals.mainCameraTransform");
    mainGame = Ref<MainGame>(nullptr, "GameGlobals.mainGame");
    main = Ref<SceneObject>(nullptr, "GameGlobals.main");
    player = Ref<SceneObject>(nullptr, "GameGlobals.player");
    playerRefPosLeft = Ref<Placement>(nullptr, "GameGlobals.playerRefPosLeft");
    playerRefPosRight = Ref<Placement>(nullptr, "GameGlobals.playerRefPosRight");
    playerRefPosFront = Ref<Placement>(nullptr, "GameGlobals.playerRefPosFront");
    playerRefPosBack = Ref<Placement>(nullptr, "GameGlobals.playerRefPosBack");
    hudDisplay = Ref<HUDDisplay>(nullptr, "GameGlobals.hudDisplay");
    sounds = Ref<SceneObject>(nullptr, "GameGlobals.sounds");
    playerCharacterController = Ref<CharacterBody>(nullptr, "GameGlobals.playerCharacterController");
    flashlight = Ref<SceneObject>(nullptr, "GameGlobals.flashlight");
    shockEffects = Ref<SceneObject>(nullptr, "GameGlobals.shockEffects");
    // INIT is 1, so clearing the state to zero would mean PAUSE instead.
    mainGameState = MainGameState::INIT;
    flashlightActive = false;
    playerDisabled = false;
    gameOver = false;
}

}  // namespace dh::core
