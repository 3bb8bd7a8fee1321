/*
 * On the release of Space, on_frame latches `loadScene` and starts LoadNewScene, which polls a
 * held-back background load once a frame. The latch keeps later releases from starting a second
 * load.
 */
#include "frontend/async_loadscene_b.h"

#include "frontend/loading_pulse.h"

namespace dh::frontend {

void async_loadscene_b::on_frame() {
    if (input().key_up(Key::Space) && !loadScene) {
        loadScene = true;
        loadingText->set_text("Loading...");
        start(LoadNewScene());
    }
    if (loadScene) pulse_loading_text(*loadingText, time().time());
}

Routine async_loadscene_b::LoadNewScene() {
    co_await next_frame();
    std::shared_ptr<SceneLoad> async = scenes().load_async(1);
    async->set_allow_activation(false);
    for (;;) {
        if (async->done()) co_return;
        log().info(Log::format(async->progress()));
        // Exactly 0.9 is read as loaded and waiting; after permission the loop keeps polling until
        // done() ends it.
        if (async->progress() == 0.9f) {
            async->set_allow_activation(true);
            scenes().set_active(scenes().get_by_name("MainBHouseWorking2"));
        }
        co_await next_frame();
    }
}

}  // namespace dh::frontend
