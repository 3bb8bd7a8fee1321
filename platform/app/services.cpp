/*
 * Fills a settings struct for each service that takes one and passes it to that service's
 * installer. No state is kept here, but install_services needs a world whose project is already
 * loaded, because the collision matrix is read from it; run loads the project before it installs
 * the modules.
 */
#include "platform/app/services.h"

#include "platform/ads/house_ads.h"
#include "platform/app/runner.h"
#include "platform/audio/module.h"
#include "platform/audio/sound_cache.h"
#include "platform/render/module.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/world.h"

namespace dh {

InputSettings input_settings(const RunOptions& options) {
    InputSettings s;
    s.window = !options.headless;
    return s;
}

PhysicsSettings physics_settings(const SceneManager& scenes) {
    PhysicsSettings s;
    s.collision_matrix = scenes.project_section("collision_matrix");
    s.source = scenes.project_file().string();
    return s;
}

AudioSettings audio_settings(const RunOptions& options) {
    AudioSettings s;
    // The cache folder is set whether the sound goes to the device or to a file.
    s.sound_cache = SoundCache::default_folder();
    if (!options.audio_out.empty()) {
        s.output = AudioSettings::Output::Capture;
        s.capture_file = options.audio_out;
    }
    return s;
}

RenderConfig render_settings(const RunOptions& options) {
    RenderConfig c;
    // Drawing and having a window are separate switches: a headless run with --render has `draw`
    // true and `window` false, and so renders offscreen.
    c.draw = options.render || !options.headless;
    c.window = !options.headless;
    c.width = options.width;
    c.height = options.height;
    c.screenshot = options.screenshot;
    c.render_scale = options.render_scale;
    c.frame_time_target_ms = options.frame_target_ms;
    return c;
}

void install_services(World& world, const RunOptions& options) {
    install_input_module(world, input_settings(options));
    install_physics_module(world, physics_settings(world.scenes()));
    install_audio_module(world, audio_settings(options));
    install_render_module(world, render_settings(options));
    install_ads_module(world);
}

}  // namespace dh
