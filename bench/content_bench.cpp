// Benchmarks of the content pipeline: parsing the largest committed model, and building a scene
// of 200 prefab instances (the house's doors and walls).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "platform/app/register_all.h"
#include "platform/app/runner.h"
#include "platform/render/model.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/world.h"

namespace dh::bench {
namespace {

namespace fs = std::filesystem;

// Finding and reading the file happen before the loop, so the timing covers parsing from memory
// and the vertex sum, not disk access.
void BM_LoadLargestModel(benchmark::State& state) {
    // Empty means no .glb has been met yet; testing that first keeps file_size from being called
    // on an empty path, which would throw. On equal sizes the first one met stays.
    fs::path largest;
    for (const auto& e : fs::directory_iterator(fs::path(DH_SOURCE_DIR) / "assets/models"))
        if (e.path().extension() == ".glb" && (largest.empty() || e.file_size() > fs::file_size(largest))) largest = e.path();
    std::ifstream in(largest, std::ios::binary);
    // istreambuf_iterator copies raw bytes, where a formatted istream_iterator would skip
    // whitespace values and corrupt binary data.
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t vertices = 0;
    for (auto _ : state) {
        auto model = parse_model(bytes, largest.filename().string());
        // Reset on each pass so that the counter reports one model's vertices, not a total that
        // grows with the iterations.
        vertices = 0;
        for (const auto& m : model->meshes) vertices += m->vertices().size();
        benchmark::DoNotOptimize(model);
    }
    state.SetLabel(largest.filename().string());
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_LoadLargestModel)->Unit(benchmark::kMillisecond);

void BM_Instantiate200Prefabs(benchmark::State& state) {
    register_all();
    World world;
    world.scenes().set_data_root(DH_SOURCE_DIR);
    world.scenes().load_project();
    install_modules(world, RunOptions{});
    nlohmann::json objects = nlohmann::json::array();
    for (int i = 0; i < 200; ++i) {
        // Odd pieces are plain walls and even ones have a door, 100 of each.
        const char* prefab = i % 2 ? "prefabs/wall.json" : "prefabs/wall_door.json";
        // Pieces fill a grid of 20 by 10, 4 units apart, so no two share a position. Piece 47 is a
        // wall at x = 4 * 7 = 28, z = 4 * 2 = 8, turned 90 * 3 = 270 degrees.
        objects.push_back({{"name", "Piece" + std::to_string(i)},
                           {"prefab", prefab},
                           {"position", {4 * (i % 20), 0, 4 * (i / 20)}},
                           {"rotation", {0, 90 * (i % 4), 0}}});
    }
    nlohmann::json doc = {{"objects", objects}};
    std::size_t count = 0;
    // The document is built once above; each pass builds a new scene from it and lets go of it at
    // the end of the body, within the timing.
    for (auto _ : state) {
        auto scene = build_scene(world, doc, "bench prefabs", "prefabs");  // models and prefab files are cached
        count = scene->object_count();
        benchmark::DoNotOptimize(scene);
    }
    state.counters["objects"] = static_cast<double>(count);
}
BENCHMARK(BM_Instantiate200Prefabs)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dh::bench
