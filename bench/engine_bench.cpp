// Benchmarks of the engine spine: hook dispatch against a plain virtual call, the scheduler's
// delayed calls and routine resumptions, and a steady frame of a small busy scene.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/alloc_counter.h"
#include "platform/scene/behaviour.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/world.h"

namespace dh::bench {
namespace {

constexpr int kKinds = 8;

/// One of eight behaviour kinds with the same shape: an every-frame hook, one operation and a
/// routine that wakes every frame. Each kind adds its own step, so no two hooks fold into one.
template <int K>
struct Ticker : Behaviour {
    std::uint64_t sum = 0;
    std::uint64_t pokes = 0;

    void on_frame() override { sum += K + 1; }
    void poke() { ++pokes; }
    Routine tick() {
        for (;;) {
            ++sum;
            co_await next_frame();
        }
    }

    static constexpr auto operations = std::tuple{operation("poke", &Ticker::poke)};
};

template <class F, int... K>
void for_each_kind(F&& f, std::integer_sequence<int, K...>) {
    (f(std::integral_constant<int, K>{}), ...);
}
/// Calls f(std::integral_constant<int, K>) for each kind K.
template <class F>
void for_each_kind(F&& f) {
    for_each_kind(f, std::make_integer_sequence<int, kKinds>{});
}

/// Spins its object about the vertical axis.
struct BenchSpinner : Behaviour {
    float speed = 90;
    void on_frame() override { placement().rotate(kUp, speed * time().delta()); }
    Placement& placement() { return object().placement(); }
    static constexpr auto fields = std::tuple{field("speed", &BenchSpinner::speed)};
};

/// Switches its target on and off through a repeating call scheduled by name.
struct BenchBlinker : Behaviour {
    Ref<SceneObject> target;
    float period = 0.3f;
    void on_first_frame() override { invoke_repeating("toggle", period, period); }
    void toggle() { target->set_active(!target->active_self()); }
    static constexpr auto fields = std::tuple{field("target", &BenchBlinker::target),
                                              field("period", &BenchBlinker::period)};
    static constexpr auto operations = std::tuple{operation("toggle", &BenchBlinker::toggle)};
};

/// A delayed call that schedules itself again each time it runs.
struct BenchPinger : Behaviour {
    float delay = 0.1f;
    int pings = 0;
    void on_first_frame() override { invoke<&BenchPinger::ping>(delay); }
    void ping() {
        ++pings;
        invoke<&BenchPinger::ping>(delay);
    }
    static constexpr auto fields = std::tuple{field("delay", &BenchPinger::delay)};
    static constexpr auto operations = std::tuple{operation("ping", &BenchPinger::ping)};
};

/// A long-running routine using every wait kind.
struct BenchPulse : Behaviour {
    float interval = 0.25f;
    int beats = 0;
    void on_first_frame() override { start(pulse()); }
    Routine pulse() {
        for (;;) {
            co_await wait_seconds(interval);
            ++beats;
            co_await next_frame();
            co_await end_of_frame();
        }
    }
    static constexpr auto fields = std::tuple{field("interval", &BenchPulse::interval)};
};

/// Keeps its object at an offset from a target, late in the frame.
struct BenchFollower : Behaviour {
    Ref<SceneObject> target;
    Vec3 offset{0, 1, 0};
    void on_late_frame() override {
        object().placement().set_position(target->placement().position() + offset);
    }
    static constexpr auto fields = std::tuple{field("target", &BenchFollower::target),
                                              field("offset", &BenchFollower::offset)};
};

void register_bench_kinds() {
    auto& registry = ComponentRegistry::instance();
    for_each_kind([&](auto k) { registry.add<Ticker<k>>("BenchTicker" + std::to_string(k())); });
    registry.add<BenchSpinner>("BenchSpinner");
    registry.add<BenchBlinker>("BenchBlinker");
    registry.add<BenchPinger>("BenchPinger");
    registry.add<BenchPulse>("BenchPulse");
    registry.add<BenchFollower>("BenchFollower");
}

/// A world with a fixed frame time of 0.02 s and a quiet log.
struct BenchWorld {
    World world;
    BenchWorld() {
        register_bench_kinds();
        world.time().force_frame_time(0.02);
        world.log().set_stderr(false);
    }
};

/// How the kinds follow each other in creation order (and so in the every-frame pass).
enum class KindOrder {
    Mixed,    // the kinds take turns: neighbours differ, as in a scene built object by object
    Grouped,  // runs of one kind: the hook's target is predictable, so dispatch costs stand out
};

/// `n` objects, each with one Ticker. After construction every Ticker has had its first frame
/// and is in the every-frame pass.
struct TickerScene : BenchWorld {
    std::vector<Component*> all;  // creation order, the order of the every-frame pass
    std::tuple<std::vector<Ticker<0>*>, std::vector<Ticker<1>*>, std::vector<Ticker<2>*>,
               std::vector<Ticker<3>*>, std::vector<Ticker<4>*>, std::vector<Ticker<5>*>,
               std::vector<Ticker<6>*>, std::vector<Ticker<7>*>>
        by_kind;

    explicit TickerScene(std::int64_t n, KindOrder order = KindOrder::Mixed) {
        all.reserve(static_cast<std::size_t>(n));
        for (std::int64_t i = 0; i < n; ++i) {
            SceneObject& o = world.create_object("ticker" + std::to_string(i));
            for_each_kind([&](auto k) {
                const std::int64_t kind = order == KindOrder::Mixed ? i % kKinds : i * kKinds / n;
                if (kind != k()) return;
                auto& t = o.add<Ticker<k>>();
                std::get<k()>(by_kind).push_back(&t);
                all.push_back(&t);
            });
        }
        world.step(0);
    }
};

/// Delays in [lo, hi), one per call, the same in every run.
std::vector<double> delays(std::int64_t n, double lo, double hi) {
    std::mt19937 gen(1234);
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<double> out(static_cast<std::size_t>(n));
    for (double& v : out) v = d(gen);
    return out;
}

/// Schedules one delayed call of `poke` on every Ticker, taking delays in order.
void schedule_pokes(TickerScene& s, const std::vector<double>& delay) {
    std::size_t next = 0;
    for_each_kind([&](auto k) {
        for (auto* t : std::get<k()>(s.by_kind)) t->template invoke<&Ticker<k>::poke>(delay[next++]);
    });
}

void dispatch(benchmark::State& state, KindOrder order) {
    TickerScene s(state.range(0), order);
    if (s.world.lifecycle().frame_count() != s.all.size()) {
        state.SkipWithError("not every Ticker joined the every-frame pass");
        return;
    }
    for (auto _ : state) s.world.lifecycle().run_frame();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void virtual_calls(benchmark::State& state, KindOrder order) {
    TickerScene s(state.range(0), order);
    Component* const* objects = s.all.data();
    const std::size_t n = s.all.size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(objects);
        for (std::size_t i = 0; i < n; ++i) objects[i]->on_frame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BehaviourDispatch(benchmark::State& state) { dispatch(state, KindOrder::Mixed); }
BENCHMARK(BM_BehaviourDispatch)->Arg(10000);
void BM_VirtualCallBaseline(benchmark::State& state) { virtual_calls(state, KindOrder::Mixed); }
BENCHMARK(BM_VirtualCallBaseline)->Arg(10000);
void BM_BehaviourDispatchGrouped(benchmark::State& state) { dispatch(state, KindOrder::Grouped); }
BENCHMARK(BM_BehaviourDispatchGrouped)->Arg(10000);
void BM_VirtualCallBaselineGrouped(benchmark::State& state) { virtual_calls(state, KindOrder::Grouped); }
BENCHMARK(BM_VirtualCallBaselineGrouped)->Arg(10000);

void BM_SchedulerSchedule(benchmark::State& state) {
    TickerScene s(state.range(0));
    const std::vector<double> delay = delays(state.range(0), 0.1, 5.0);
    schedule_pokes(s, delay);  // the queue keeps its capacity from here on
    s.world.scheduler().clear();
    for (auto _ : state) {
        schedule_pokes(s, delay);
        state.PauseTiming();
        if (s.world.scheduler().pending_calls() != s.all.size()) {
            state.SkipWithError("calls were not scheduled");
            break;
        }
        s.world.scheduler().clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SchedulerSchedule)->Arg(10000);

void BM_SchedulerFire(benchmark::State& state) {
    TickerScene s(state.range(0));
    // All due within the next frame of 0.02 s, in no particular order.
    const std::vector<double> delay = delays(state.range(0), 0.0, 0.015);
    Scheduler& scheduler = s.world.scheduler();
    for (auto _ : state) {
        state.PauseTiming();
        schedule_pokes(s, delay);
        s.world.time().advance(0);
        state.ResumeTiming();
        scheduler.fire_calls();
        if (scheduler.pending_calls() != 0) {
            state.SkipWithError("calls left unfired");
            break;
        }
    }
    std::uint64_t pokes = 0;
    for_each_kind([&](auto k) {
        for (auto* t : std::get<k()>(s.by_kind)) pokes += t->pokes;
    });
    if (pokes != static_cast<std::uint64_t>(state.iterations() * state.range(0)))
        state.SkipWithError("a fired call did not reach its behaviour");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SchedulerFire)->Arg(10000);

void BM_RoutineResume(benchmark::State& state) {
    TickerScene s(state.range(0));
    for_each_kind([&](auto k) {
        for (auto* t : std::get<k()>(s.by_kind)) t->start(t->tick());
    });
    Scheduler& scheduler = s.world.scheduler();
    if (scheduler.live_routines() != s.all.size()) {
        state.SkipWithError("routines did not start");
        return;
    }
    for (auto _ : state) {
        scheduler.begin_frame();
        scheduler.resume_routines();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RoutineResume)->Arg(10000);

// Baselines for the scheduler and routines: the same work done with a plain binary heap of
// timer entries (due time, sequence, target, function) and with bare coroutines.

struct HeapEntry {
    std::int64_t due;
    std::uint64_t seq;
    Component* target;
    void (*fn)(Component&);
};
bool heap_later(const HeapEntry& a, const HeapEntry& b) { return a.due != b.due ? a.due > b.due : a.seq > b.seq; }

template <int K>
void poke_ticker(Component& c) {
    static_cast<Ticker<K>&>(c).poke();
}

/// One timer entry per Ticker, pushed with the given delays.
void push_entries(TickerScene& s, const std::vector<double>& delay, std::vector<HeapEntry>& heap, std::uint64_t& seq) {
    std::size_t next = 0;
    const std::int64_t now = s.world.time().clock_ns();
    for_each_kind([&](auto k) {
        for (auto* t : std::get<k()>(s.by_kind)) {
            heap.push_back({now + Time::to_ns(delay[next++]), seq++, t, &poke_ticker<k>});
            std::push_heap(heap.begin(), heap.end(), heap_later);
        }
    });
}

void BM_HeapPushBaseline(benchmark::State& state) {
    TickerScene s(state.range(0));
    const std::vector<double> delay = delays(state.range(0), 0.1, 5.0);
    std::vector<HeapEntry> heap;
    heap.reserve(s.all.size());
    std::uint64_t seq = 0;
    for (auto _ : state) {
        push_entries(s, delay, heap, seq);
        state.PauseTiming();
        heap.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HeapPushBaseline)->Arg(10000);

/// Pops every due entry and calls its function, as BM_SchedulerFire fires its calls.
void BM_HeapFireBaseline(benchmark::State& state) {
    TickerScene s(state.range(0));
    const std::vector<double> delay = delays(state.range(0), 0.0, 0.015);
    std::vector<HeapEntry> heap;
    heap.reserve(s.all.size());
    std::uint64_t seq = 0;
    for (auto _ : state) {
        state.PauseTiming();
        push_entries(s, delay, heap, seq);
        s.world.time().advance(0);
        state.ResumeTiming();
        const std::int64_t now = s.world.time().clock_ns();
        while (!heap.empty() && heap.front().due <= now) {
            std::pop_heap(heap.begin(), heap.end(), heap_later);
            HeapEntry e = heap.back();
            heap.pop_back();
            e.fn(*e.target);
        }
    }
    std::uint64_t pokes = 0;
    for_each_kind([&](auto k) {
        for (auto* t : std::get<k()>(s.by_kind)) pokes += t->pokes;
    });
    if (pokes != static_cast<std::uint64_t>(state.iterations() * state.range(0)))
        state.SkipWithError("a fired entry did not reach its behaviour");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HeapFireBaseline)->Arg(10000);

/// A bare coroutine that counts and suspends, resumed from a list of handles.
struct BareRoutine {
    struct promise_type {
        BareRoutine get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

BareRoutine bare_tick(std::uint64_t& sum) {
    for (;;) {
        ++sum;
        co_await std::suspend_always{};
    }
}

/// Resumes one bare coroutine per handle and destroys them at the end.
void resume_all(benchmark::State& state, std::vector<std::coroutine_handle<BareRoutine::promise_type>>& handles) {
    for (auto _ : state) {
        for (auto h : handles) h.resume();
        benchmark::ClobberMemory();
    }
    for (auto h : handles) h.destroy();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

/// Bare coroutines that count into the same behaviours' `sum` as BM_RoutineResume's routines
/// do, so that both touch the same memory and the difference is the scheduler's.
void BM_CoroutineResumeBaseline(benchmark::State& state) {
    TickerScene s(state.range(0));
    std::vector<std::coroutine_handle<BareRoutine::promise_type>> handles;
    for_each_kind([&](auto k) {
        for (auto* t : std::get<k()>(s.by_kind)) handles.push_back(bare_tick(t->sum).handle);
    });
    resume_all(state, handles);
}
BENCHMARK(BM_CoroutineResumeBaseline)->Arg(10000);

/// The same counting into one dense array: what resuming costs when the counters stay in cache.
void BM_CoroutineResumeDenseBaseline(benchmark::State& state) {
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(state.range(0)));
    std::vector<std::coroutine_handle<BareRoutine::promise_type>> handles;
    for (auto& sum : sums) handles.push_back(bare_tick(sum).handle);
    resume_all(state, handles);
}
BENCHMARK(BM_CoroutineResumeDenseBaseline)->Arg(10000);

/// `groups` groups of six objects: a spinning, blinking root whose lamp is switched on and off,
/// a lamp with a pulsing routine, a bell with a self-renewing delayed call, a follower of the
/// lamp, a plain object and a second routine.
nlohmann::json steady_scene(int groups) {
    using nlohmann::json;
    json objects = json::array();
    for (int g = 0; g < groups; ++g) {
        const std::string name = "Group" + std::to_string(g);
        const float phase = static_cast<float>(g % 7) * 0.01f;
        json group{
            {"name", name},
            {"position", {g, 0, 0}},
            {"components",
             {{{"type", "BenchSpinner"}, {"speed", 30 + g}},
              {{"type", "BenchBlinker"}, {"target", "./Lamp"}, {"period", 0.2f + phase}}}},
            {"children",
             {{{"name", "Lamp"},
               {"components", {{{"type", "BenchSpinner"}}, {{"type", "BenchPulse"}, {"interval", 0.1f + phase}}}}},
              {{"name", "Bell"}, {"components", {{{"type", "BenchPinger"}, {"delay", 0.05f + phase}}}}},
              {{"name", "Follower"},
               {"components", {{{"type", "BenchFollower"}, {"target", name + "/Lamp"}, {"offset", {0, 2, 0}}}}}},
              {{"name", "Static"}, {"position", {0, 0, 1}}},
              {{"name", "Tick"}, {"components", {{{"type", "BenchPulse"}, {"interval", 0.5f}}}}}}}};
        objects.push_back(std::move(group));
    }
    return json{{"objects", std::move(objects)}};
}

void BM_SteadyFrame(benchmark::State& state) {
    BenchWorld w;
    World& world = w.world;
    try {
        world.scenes().replace(build_scene(world, steady_scene(60), "<steady scene>", "steady"));
    } catch (const SceneError& e) {
        state.SkipWithError(e.what());
        return;
    }
    // Long enough for every queue and list to reach its working size.
    for (int i = 0; i < 500; ++i) world.step(0);
    const std::uint64_t before = allocations();
    for (auto _ : state) world.step(0);
    const std::uint64_t made = allocations() - before;
    state.counters["allocs_per_frame"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    state.counters["objects"] = static_cast<double>(world.scene().object_count());
    state.counters["pending_calls"] = static_cast<double>(world.scheduler().pending_calls());
    state.counters["routines"] = static_cast<double>(world.scheduler().live_routines());
    for (const auto& line : world.log().lines())
        if (line.level != LogLevel::Info) {
            state.SkipWithError(line.text.c_str());
            break;
        }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SteadyFrame);

}  // namespace
}  // namespace dh::bench
