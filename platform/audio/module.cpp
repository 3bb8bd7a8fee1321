#include "platform/audio/module.h"

#include <functional>
#include <memory>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/sound_cache.h"
#include "platform/audio/synth.h"
#include "platform/scene/captions.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace dh {

void register_audio_module() { ComponentRegistry::instance().add<AudioSource>("AudioSource"); }

void install_audio_module(World& world, const AudioSettings& settings) {
    auto cache = std::make_shared<SoundCache>(settings.sound_cache);
    world.assets().register_loader<AudioClip>(
        std::function<std::shared_ptr<AudioClip>(const nlohmann::json&, AssetLibrary&)>(
            [cache](const nlohmann::json& value, AssetLibrary& assets) {
                return load_cached_audio_clip(value, assets, cache.get());
            }));
    // Recipes a background load reads are rendered into the cache on its reader's thread, so the
    // scene's build (on the frame loop) reads them back instead of rendering them in one frame.
    if (cache->enabled())
        world.assets().add_read_ahead([cache](const std::filesystem::path& file, const nlohmann::json& doc) {
            if (file.parent_path().filename() == "sounds" && doc.is_object()) synthesize_clip(doc, file.string(), cache.get());
        });
    if (!world.subsystem<AudioSystem>()) world.add_subsystem(std::make_unique<AudioSystem>(world, settings));
    Captions::of(world);  // now, not when the first captioned sound starts inside a frame's pass
}

}  // namespace dh
