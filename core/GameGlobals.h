#pragma once
// The registry of the scene objects that several behaviours need, filled by MainGame when a play
// scene is created, and the main game state. Each world has its own (`GameGlobals::of(world())`),
// made empty when the world first asks for it and kept for the world's life, across scene loads.
// It refers to scene objects without owning them: after a scene is replaced every reference reads
// as empty until the next MainGame fills it again.

#include <cstdint>

#include "platform/scene/object.h"
#include "platform/scene/ref.h"
#include "platform/scene/world.h"

namespace dh {
class CharacterBody;
}

namespace dh::core {

class MainGame;
class HUDDisplay;

/// The main game state, stored as a 32-bit signed integer.
enum class MainGameState : std::int32_t { PAUSE = 0, INIT = 1, FADE_IN = 2, MAIN = 3, GAME_OVER = 4, END = 5 };

class GameGlobals {
public:
    /// The registry of `world`.
    static GameGlobals& of(World& world) { return world.state<GameGlobals>(); }

    Ref<SceneObject> mainCamera{nullptr, "GameGlobals.mainCamera"};
    Ref<Placement> mainCameraTransform{nullptr, "GameGlobals.mainCameraTransform"};
    Ref<MainGame> mainGame{nullptr, "GameGlobals.mainGame"};
    Ref<SceneObject> main{nullptr, "GameGlobals.main"};
    Ref<SceneObject> player{nullptr, "GameGlobals.player"};
    Ref<Placement> playerRefPosLeft{nullptr, "GameGlobals.playerRefPosLeft"};
    Ref<Placement> playerRefPosRight{nullptr, "GameGlobals.playerRefPosRight"};
    Ref<Placement> playerRefPosFront{nullptr, "GameGlobals.playerRefPosFront"};
    Ref<Placement> playerRefPosBack{nullptr, "GameGlobals.playerRefPosBack"};
    Ref<HUDDisplay> hudDisplay{nullptr, "GameGlobals.hudDisplay"};
    Ref<SceneObject> sounds{nullptr, "GameGlobals.sounds"};
    Ref<CharacterBody> playerCharacterController{nullptr, "GameGlobals.playerCharacterController"};
    Ref<SceneObject> flashlight{nullptr, "GameGlobals.flashlight"};
    Ref<SceneObject> shockEffects{nullptr, "GameGlobals.shockEffects"};
    MainGameState mainGameState = MainGameState::INIT;
    bool flashlightActive = false;
    bool playerDisabled = false;
    bool gameOver = false;
};

}  // namespace dh::core
