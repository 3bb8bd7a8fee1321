/*
 * Takes the menu to a play scene along two separate paths. The three scene operations raise
 * `loadScene`, which makes on_frame pulse the text, and queue a delayed call that loads a fixed
 * index. Start_cor instead runs the routine `load`, which polls a background load of `scene` and
 * leaves `loadScene` alone.
 */
#include "frontend/SceneLoader.h"

#include "frontend/loading_pulse.h"

namespace dh::frontend {

void SceneLoader::on_frame() {
    // At a clock of 2.25 s the alpha is 1 - |0.25 - 1| = 0.25; at 3.5 s it is 0.5.
    if (loadScene) pulse_loading_text(*loadingText, time().time());
}

void SceneLoader::begin_hand_over() {
    loading->set_active(true);
    loadScene = true;
    loadingText->set_text("Cargando... Loading...");
}

void SceneLoader::scene_one() {
    begin_hand_over();
    invoke<&SceneLoader::LoadScenenorma>(0.5);
    ShowRewardedAd();
}

void SceneLoader::scene_two() {
    ShowRewardedAd();
    begin_hand_over();
    invoke<&SceneLoader::LoadScenenVRONE>(0.5);
}

void SceneLoader::scene_three() {
    ShowRewardedAd();
    begin_hand_over();
    invoke<&SceneLoader::LoadScenenVRTWO>(0.5);
}

void SceneLoader::LoadScenenorma() { scenes().load(1); }
void SceneLoader::LoadScenenVRONE() { scenes().load(2); }
void SceneLoader::LoadScenenVRTWO() { scenes().load(5); }

void SceneLoader::ShowRewardedAd() {
    RewardedVideo* videos = RewardedVideo::find(world());
    // With no service or no ready video the hand-over still goes on, since the delayed load does
    // not depend on a result.
    if (!videos || !videos->is_ready("rewardedVideo")) return;
    // The service calls back on the frame loop; the behaviour may be gone by then.
    ShowOptions options;
    options.result_callback = [self = Ref<SceneLoader>(*this)](ShowResult result) {
        if (self) self->HandleShowResult(result);
    };
    videos->show("rewardedVideo", std::move(options));
}

void SceneLoader::HandleShowResult(ShowResult result) {
    switch (result) {
    case ShowResult::Failed: log().error("The ad failed to be shown."); break;
    case ShowResult::Skipped: log().info("The ad was skipped before reaching the end."); break;
    case ShowResult::Finished: log().info("The ad was successfully shown."); break;
    }
}

// Each call starts another routine, and the newest load takes over `async`, so ActivateScene
// reaches only that one.
void SceneLoader::Start_cor() { start(load()); }

void SceneLoader::ActivateScene() {
    if (async) async->set_allow_activation(true);
}

Routine SceneLoader::load() {
    async = scenes().load_async(scene);
    async->set_allow_activation(false);
    // Each step holds its own handle: a second Start_cor replaces `async`, not this load.
    std::shared_ptr<SceneLoad> mine = async;
    for (;;) {
        if (mine->done()) co_return;
        log().info("Progress: " + Log::format(mine->progress()));
        // A reading of exactly 0.9 is taken as loaded and waiting for permission; any other value
        // is just polled again next frame.
        if (mine->progress() == 0.9f) mine->set_allow_activation(true);
        co_await next_frame();
    }
}

}  // namespace dh::frontend
