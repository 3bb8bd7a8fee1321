// The game's own scene list: the held background load of scene 1, the house, from the menu, as
// the menu's play control does it (read and build up to 0.9, held there, then let in).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "platform/app/register_all.h"
#include "platform/app/runner.h"
#include "platform/scene/world.h"

namespace dh::bench {
namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_Scene1HeldLoad(benchmark::State& state) {
    register_all();
    World world;
    world.scenes().set_data_root(default_data_root());
    world.scenes().load_project();
    install_modules(world, RunOptions{});
    world.log().set_stderr(false);
    double to_held = 0, longest = 0, activation = 0, frames = 0;
    // Once before the timed loads: the first launch renders the house's sounds into the sound
    // cache (SoundCache), and the loads after it read them back, as every later launch does.
    world.scenes().load_now(*world.scenes().entry(1));
    for (auto _ : state) {
        world.scenes().load_now(*world.scenes().entry(0));
        world.step(1.0 / 60);
        world.assets().clear_cache();
        const auto start = std::chrono::steady_clock::now();
        auto load = world.scenes().load_async(1);
        load->set_allow_activation(false);
        while (load->progress() < 0.9f && !load->done()) {
            const auto t = std::chrono::steady_clock::now();
            world.step(1.0 / 60);
            longest = std::max(longest, seconds_since(t));
            ++frames;
        }
        to_held += seconds_since(start);
        for (int i = 0; i < 3; ++i) world.step(1.0 / 60);  // held: the menu's frames go on
        load->set_allow_activation(true);
        const auto t = std::chrono::steady_clock::now();
        while (!load->done()) world.step(1.0 / 60);
        activation += seconds_since(t);
        if (!load->error().empty() || world.scene().index() != 1) {
            state.SkipWithError(load->error().empty() ? "scene 1 did not come in" : load->error().c_str());
            break;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["to_0.9_ms"] = to_held * 1e3 / n;
    state.counters["longest_frame_ms"] = longest * 1e3;
    state.counters["frames_to_0.9"] = frames / n;
    state.counters["activation_ms"] = activation * 1e3 / n;
}
BENCHMARK(BM_Scene1HeldLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace dh::bench
