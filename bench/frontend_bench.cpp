// Background scene loads: the longest frame of a loading screen while the largest scene loads
// (its file and asset files read on the worker, the scene built on the frame loop a share of a
// frame at a time), against building the same scene synchronously in one frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/app/register_all.h"
#include "platform/app/runner.h"
#include "platform/scene/world.h"

namespace dh::bench {
namespace {

namespace fs = std::filesystem;

/// A data folder whose scene list holds a small loading screen (0) and the benchmark house (1).
fs::path data_folder() {
    static const fs::path dir = [] {
        // One folder per source tree, its links made afresh: a folder left by another tree
        // (or one since removed) would load that tree's house, or none.
        const std::string source = DH_SOURCE_DIR;
        fs::path d = fs::temp_directory_path() / ("dreadhouse_frontend_bench_" + std::to_string(std::hash<std::string>{}(source)));
        fs::create_directories(d / "scenes");
        std::error_code ec;
        fs::remove(d / "assets", ec);
        fs::remove(d / "scenes" / "bench", ec);
        fs::create_directory_symlink(fs::path(source) / "assets", d / "assets", ec);
        fs::create_directory_symlink(fs::path(source) / "scenes" / "bench", d / "scenes" / "bench", ec);
        std::ofstream(d / "scenes" / "project.json") << R"({"scenes": [
            {"index": 0, "name": "loading", "file": "loading.json"},
            {"index": 1, "name": "house", "file": "bench/house.json"}]})";
        std::ofstream(d / "scenes" / "loading.json") << R"({"objects": [
            {"name": "Loader", "components": [{"type": "SceneLoader", "loadScene": true, "loadingText": "Text"}]},
            {"name": "Text", "components": [{"type": "TextElement", "text": "Loading..."}]}]})";
        return d;
    }();
    return dir;
}

struct Fixture {
    World world;
    Fixture() {
        register_all();
        world.scenes().set_data_root(data_folder());
        world.scenes().load_project();
        install_modules(world, RunOptions{});
        world.time().force_frame_time(std::nullopt);
        world.log().set_stderr(false);
    }
};

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The argument is the build's share of a frame in milliseconds (SceneManager::set_build_budget);
// 1000 builds the scene in one frame, as a load did before the build was spread.
void BM_LoadingScreenLongestFrame(benchmark::State& state) {
    Fixture f;
    f.world.scenes().set_build_budget(static_cast<double>(state.range(0)), 0);
    double longest = 0, frames = 0, whole = 0;
    // One load first, untimed: the process's first load also pays for what it sets up once.
    auto warm = f.world.scenes().load_async(1);
    while (!warm->done()) f.world.step(1.0 / 60);
    for (auto _ : state) {
        f.world.scenes().load_now(*f.world.scenes().entry(0));
        f.world.assets().clear_cache();
        const auto start = std::chrono::steady_clock::now();
        auto load = f.world.scenes().load_async(1);
        while (!load->done()) {
            const auto t = std::chrono::steady_clock::now();
            f.world.step(1.0 / 60);
            longest = std::max(longest, seconds_since(t));
            ++frames;
        }
        whole += seconds_since(start);
    }
    state.counters["longest_frame_ms"] = longest * 1e3;
    state.counters["frames_per_load"] = frames / static_cast<double>(state.iterations());
    state.counters["load_ms"] = whole * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LoadingScreenLongestFrame)->Arg(2)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SynchronousLoadFrame(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.world.scenes().load_now(*f.world.scenes().entry(0));
        f.world.assets().clear_cache();
        f.world.scenes().load(1);
        f.world.step(1.0 / 60);
    }
}
BENCHMARK(BM_SynchronousLoadFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace dh::bench
