// Frame times of the two benchmark scenes drawn offscreen by Mesa's software renderer: the
// cubes (N lit cubes on a grid, one directional light, linear fog) and the house (a few hundred
// boxes, five lights with a shadowing spot, fog, overlays), also seen through the phone-VR viewer.
// Each iteration is one whole frame,
// finished on the GPU side. Run with LP_NUM_THREADS=2 for the reference figures.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app/register_all.h"
#include "platform/app/runner.h"
#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/renderer.h"
#include "platform/render/vr/stereo_viewer.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/world.h"

namespace dh::bench {
namespace {

/// A world drawing `scene` (a file under scenes/bench/) at `width` x `height`; `count` replaces the
/// cube grid's count when given.
struct BenchWorld {
    World world;
    BenchWorld(const std::string& scene, int width, int height, int count = -1) {
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
        register_all();
        world.time().force_frame_time(1.0 / 60.0);
        world.scenes().set_data_root(DH_SOURCE_DIR);
        RunOptions o;
        o.render = true;
        o.width = width;
        o.height = height;
        install_modules(world, o);
        nlohmann::json doc = read_json_file(std::filesystem::path(DH_SOURCE_DIR) / "scenes/bench" / (scene + ".json"));
        if (count >= 0)
            for (auto& obj : doc["objects"])
                if (obj.contains("components"))
                    for (auto& c : obj["components"])
                        if (c["type"] == "MeshGrid") c["count"] = count;
        world.scenes().replace(build_scene(world, doc, scene + ".json", scene));
        for (int i = 0; i < 10; ++i) world.step(0);  // shaders compiled, meshes and textures uploaded
    }
};

double median(std::vector<double>& v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

/// Frames drawn with `set(true)` and `set(false)` in turn, so that both see the same machine: the
/// medians of each (counters `on`_ms and whole_ms, in ms) and their ratio.
template <class Set>
void in_turn(benchmark::State& state, World& world, const char* on_name, Set set) {
    std::vector<double> on_ms, whole_ms;
    for (auto _ : state) {
        for (bool on : {true, false}) {
            set(on);
            const auto t0 = std::chrono::steady_clock::now();
            world.step(0);
            (on ? on_ms : whole_ms).push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    const double a = median(on_ms), w = median(whole_ms);
    state.counters[std::string(on_name) + "_ms"] = a;
    state.counters["whole_ms"] = w;
    state.counters["ratio"] = w > 0 ? a / w : 0;
    set(true);
}

void report(benchmark::State& state, World& world) {
    const FrameStats& s = Renderer::of(world)->stats();
    state.counters["draws"] = s.draw_calls;
    state.counters["instances"] = s.instances;
    state.counters["culled"] = s.culled;
    state.counters["unseen"] = s.unseen;
}

void BM_RenderCubes(benchmark::State& state) {
    BenchWorld b("cubes", static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                 static_cast<int>(state.range(2)));
    for (auto _ : state) b.world.step(0);
    report(state, b.world);
}
BENCHMARK(BM_RenderCubes)->Args({640, 360, 1000})->Args({1280, 720, 1000})->Args({640, 360, 1600})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderHouse(benchmark::State& state) {
    BenchWorld b("house", static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) b.world.step(0);
    report(state, b.world);
}
BENCHMARK(BM_RenderHouse)->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();

/// The house with every lit surface varnished (roughness 0.3): what the highlight costs at most.
void BM_RenderHouseGlossy(benchmark::State& state) {
    BenchWorld b("house", static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (MeshRenderer* r : Renderer::of(b.world)->renderers())
        for (const auto& m : r->materials)
            if (m && m->kind() == MaterialKind::Lit) m->set_color("_MetallicRoughness", {0, 0.3f, 0, 1});
    for (int i = 0; i < 10; ++i) b.world.step(0);
    for (auto _ : state) b.world.step(0);
    report(state, b.world);
}
BENCHMARK(BM_RenderHouseGlossy)->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();

/// The house with the opaque draws split at the flashlight's reach and drawn whole, frame by
/// frame in turn, so that both see the same machine: the medians of each (ms) and their ratio;
/// a third argument of 1 looks through the phone-VR viewer.
void BM_RenderHouseLightReach(benchmark::State& state) {
    BenchWorld b("house", static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (state.range(2) == 1) {
        b.world.create_object("Viewer").add<StereoViewer>();
        for (int i = 0; i < 10; ++i) b.world.step(0);
    }
    Renderer& renderer = *Renderer::of(b.world);
    in_turn(state, b.world, "split", [&](bool on) { renderer.set_light_reach(on); });
    b.world.step(0);
    report(state, b.world);
    state.counters["split_draws"] = renderer.stats().split_draws;
}
BENCHMARK(BM_RenderHouseLightReach)->Args({640, 360, 0})->Args({1280, 720, 0})->Args({1280, 720, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

/// The house through the phone-VR viewer: two eye views sharing one shadow map, and the lens pass.
void BM_RenderHouseStereo(benchmark::State& state) {
    BenchWorld b("house", static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    SceneObject& viewer = b.world.create_object("Viewer");
    viewer.add<StereoViewer>();
    for (int i = 0; i < 10; ++i) b.world.step(0);
    for (auto _ : state) b.world.step(0);
    report(state, b.world);
    state.counters["shadow_maps"] = Renderer::of(b.world)->stats().shadow_maps;
}
BENCHMARK(BM_RenderHouseStereo)->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();

/// The same two eye views without the lens pass: what the lens costs.
void BM_RenderHouseStereoWithoutLens(benchmark::State& state) {
    BenchWorld b("house", static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    SceneObject& viewer = b.world.create_object("Viewer");
    viewer.add<StereoViewer>().distortion = Vec2(0);
    for (int i = 0; i < 10; ++i) b.world.step(0);
    for (auto _ : state) b.world.step(0);
    report(state, b.world);
}
BENCHMARK(BM_RenderHouseStereoWithoutLens)->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();

/// The stereo frame with the lens pass's shortcuts and without them (the eyes drawn into the
/// frame, copied and bent whole) in turn, in one process: their medians and ratio.
void BM_RenderHouseStereoLensShortcuts(benchmark::State& state) {
    BenchWorld b("house", static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    StereoViewer& viewer = b.world.create_object("Viewer").add<StereoViewer>();
    for (int i = 0; i < 10; ++i) b.world.step(0);
    in_turn(state, b.world, "quick", [&](bool on) { viewer.lens_shortcuts = on; });
    report(state, b.world);
}
BENCHMARK(BM_RenderHouseStereoLensShortcuts)->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace dh::bench
