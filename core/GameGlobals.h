#pragma once
// The static registry of the scene objects that several behaviours need, filled by MainGame when
// a play scene is created, and the main game state. It lives for the whole process and refers to
// scene objects without owning them: after a scene is replaced every reference reads as empty
// until the next MainGame fills it again.

#include <cstdint>

#include "platform/scene/object.h"
#include "platform/scene/ref.h"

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
    GameGlobals() = delete;

    static inline Ref<SceneObject> mainCamera{nullptr, "GameGlobals.mainCamera"};
    static inline Ref<Placement> mainCameraTransform{nullptr, "GameGlobals.mainCameraTransform"};
    static inline Ref<MainGame> mainGame{nullptr, "GameGlobals.mainGame"};
    static inline Ref<SceneObject> main{nullptr, "GameGlobals.main"};
    static inline Ref<SceneObject> player{nullptr, "GameGlobals.player"};
    static inline Ref<Placement> playerRefPosLeft{nullptr, "GameGlobals.playerRefPosLeft"};
    static inline Ref<Placement> playerRefPosRight{nullptr, "GameGlobals.playerRefPosRight"};
    static inline Ref<Placement> playerRefPosFront{nullptr, "GameGlobals.playerRefPosFront"};
    static inline Ref<Placement> playerRefPosBack{nullptr, "GameGlobals.playerRefPosBack"};
    static inline Ref<HUDDisplay> hudDisplay{nullptr, "GameGlobals.hudDisplay"};
    static inline Ref<SceneObject> sounds{nullptr, "GameGlobals.sounds"};
    static inline Ref<CharacterBody> playerCharacterController{nullptr, "GameGlobals.playerCharacterController"};
    static inline Ref<SceneObject> flashlight{nullptr, "GameGlobals.flashlight"};
    static inline Ref<SceneObject> shockEffects{nullptr, "GameGlobals.shockEffects"};
    static inline MainGameState mainGameState = MainGameState::INIT;
    static inline bool flashlightActive = false;
    static inline bool playerDisabled = false;
    static inline bool gameOver = false;

    /// Back to the process-start state (tests).
    static void reset();
};

}  // namespace dh::core
