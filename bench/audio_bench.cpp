// Benchmarks of the audio service: one second of the mix with 32 voices playing, rendered by the
// capture output frame by frame as a run with --audio-out does; and the synthesis of a recipe.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/module.h"
#include "platform/audio/synth.h"
#include "platform/scene/world.h"

namespace dh::bench {
namespace {

std::shared_ptr<AudioClip> sound(World& world, const std::string& name) {
    return world.assets().load<AudioClip>(nlohmann::json("assets/sounds/" + name + ".json"));
}

void BM_AudioMix32Voices(benchmark::State& state) {
    register_audio_module();
    World world;
    world.time().force_frame_time(0.02);
    world.assets().set_root(DH_SOURCE_DIR);
    world.log().set_stderr(false);
    AudioSettings settings;
    settings.output = AudioSettings::Output::Capture;
    install_audio_module(world, settings);
    AudioSystem& audio = *world.subsystem<AudioSystem>();

    SceneObject& camera = world.create_object("Camera");
    camera.set_tag("MainCamera");
    const char* names[] = {"music_ambient", "static", "baby_crying", "heartbeat", "wind", "musicbox", "siren_distant", "breath_1"};
    std::vector<std::shared_ptr<AudioClip>> clips;
    for (const char* n : names) clips.push_back(sound(world, n));
    // 32 looping voices: half flat, half positional around the listener, at several pitches.
    for (int i = 0; i < 32; ++i) {
        SceneObject& o = world.create_object("Source " + std::to_string(i));
        o.placement().set_position({static_cast<float>((i % 8) - 4), 0, static_cast<float>(i / 8)});
        auto& src = o.add<AudioSource>();
        src.set_clip(clips[static_cast<std::size_t>(i) % clips.size()]);
        src.set_loop(true);
        src.set_volume(0.1f);
        src.set_pitch(0.75f + 0.05f * static_cast<float>(i % 10));
        if (i % 2) src.set_spatial(SoundSpace::Positional);
        src.play();
    }
    world.step(0);
    if (audio.voice_count() != 32) state.SkipWithError("expected 32 voices");

    for (auto _ : state) {
        for (int f = 0; f < 50; ++f) world.step(0);  // one second at 0.02 s a frame
        audio.clear_captured();
    }
    state.SetItemsProcessed(state.iterations() * 48000);
    state.SetLabel("sample frames of 32 voices");
}
BENCHMARK(BM_AudioMix32Voices)->Unit(benchmark::kMillisecond);

void BM_AudioSynthesizeFootstep(benchmark::State& state) {
    std::ifstream in(std::string(DH_SOURCE_DIR) + "/assets/sounds/footstep_wood_1.json");
    nlohmann::json recipe = nlohmann::json::parse(in);
    for (auto _ : state) benchmark::DoNotOptimize(synthesize(recipe, "footstep_wood_1.json"));
}
BENCHMARK(BM_AudioSynthesizeFootstep)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dh::bench
