// Frame times of the two benchmark scenes drawn offscreen by Mesa's software renderer: the
// cubes (N lit cubes on a grid, one directional light, linear fog) and the house (a few hundred
// boxes, five lights with a shadowing spot, fog, overlays), also seen through the phone-VR viewer.
// Each iteration is one whole frame,
// finished on the GPU side. Run with LP_NUM_THREADS=2 for the reference figures.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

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

}  // namespace
}  // namespace dh::bench
