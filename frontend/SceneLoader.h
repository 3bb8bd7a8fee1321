#pragma once
// The menu's hand-over to a play scene: a play control shows the loading screen with a pulsing
// "Cargando... Loading..." text, offers the rewarded video when one is ready, and half a second
// of game time later loads the normal play scene (1) or a VR play scene (2 or 5). Start_cor and
// ActivateScene load the scene `scene` in the background, let in once it is complete.

#include <memory>

#include "platform/ads/advertising.h"
#include "platform/render/ui/text_element.h"
#include "platform/scene/behaviour.h"

namespace dh::frontend {

class SceneLoader : public Behaviour {
public:
    /// A hand-over is under way: the loading text pulses every frame.
    bool loadScene = false;
    /// The scene index the routine `load` loads.
    std::int32_t scene = 0;
    Ref<TextElement> loadingText;
    /// The loading screen, hidden until a hand-over begins.
    Ref<SceneObject> loading;
    /// The load begun by the routine `load`; empty before.
    std::shared_ptr<SceneLoad> async;

    void on_frame() override;

    void scene_one();
    void scene_two();
    void scene_three();
    void LoadScenenorma();
    void LoadScenenVRONE();
    void LoadScenenVRTWO();
    /// Shows the rewarded video when the service has it ready; returns at once.
    void ShowRewardedAd();
    /// Logs how a shown video ended.
    void HandleShowResult(ShowResult result);
    /// Starts the routine `load`.
    void Start_cor();
    /// Lets the load in `async` in; nothing before a load has begun.
    void ActivateScene();
    Routine load();

    static constexpr auto fields = std::tuple{
        field("loadScene", &SceneLoader::loadScene), field("scene", &SceneLoader::scene),
        field("loadingText", &SceneLoader::loadingText), field("loading", &SceneLoader::loading)};
    static constexpr auto operations = std::tuple{
        operation("scene_one", &SceneLoader::scene_one),
        operation("scene_two", &SceneLoader::scene_two),
        operation("scene_three", &SceneLoader::scene_three),
        operation("LoadScenenorma", &SceneLoader::LoadScenenorma),
        operation("LoadScenenVRONE", &SceneLoader::LoadScenenVRONE),
        operation("LoadScenenVRTWO", &SceneLoader::LoadScenenVRTWO),
        operation("ShowRewardedAd", &SceneLoader::ShowRewardedAd),
        operation("Start_cor", &SceneLoader::Start_cor),
        operation("ActivateScene", &SceneLoader::ActivateScene)};

private:
    void begin_hand_over();
};

}  // namespace dh::frontend
