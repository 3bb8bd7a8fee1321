/*
 * Turns a command line into one run of a scene and an exit status. run_main parses the options
 * into RunOptions, one set for play and one for `run`, and passes them to run, to the window loop
 * or to the bot's window; `plan` has its own options. run builds a World, opens the log, trace and
 * preferences, loads the scene and steps the world until a frame count, a length of time, a quit
 * request or a finished bot ends the loop. A frame-end callback samples the watched fields, which
 * reach the trace only when they change. With stats on, the loop files each frame's times in
 * fixed-size histograms that are printed after the subsystems shut down.
 */
#include "platform/app/runner.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "platform/app/bot.h"
#include "platform/app/plan.h"
#include "platform/app/register_all.h"
#include "platform/app/timeline.h"
#include "platform/render/renderer.h"
#include "platform/base/data_file.h"
#include "platform/scene/application.h"
#include "platform/scene/object_path.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/world.h"

namespace dh {

namespace fs = std::filesystem;

fs::path default_data_root() {
    // A variable set to an empty string counts as unset, so the configured folder is used rather
    // than an empty path.
    if (const char* env = std::getenv("DREADHOUSE_DATA"); env && *env) return env;
    return DH_DATA_DIR;
}

namespace {

// What a run can honour: a frame time a float clock still advances by, a frame count and a length
// a run can reach, a screen a GL texture can hold.
constexpr double kMinFrameTime = 1e-6;
constexpr double kMaxFrameTime = 10;
constexpr double kMaxRunSeconds = 1e7;
constexpr std::uint64_t kMaxRunFrames = 1'000'000'000'000ull;
constexpr int kMaxScreenSide = 16384;
constexpr int kMaxPlanSide = 8192;  // a plan image

/// Reads "WxH" whole into w and h; the problem when it is malformed or absurd.
std::string size_problem(const std::string& s, int& w, int& h, int max_side = kMaxScreenSide) {
    // %n stores how many characters were read, and comparing it with the whole length refuses a
    // tail: "1280x720p" gives 8 of 9. The character test refuses the signs and spaces that %d
    // would take, as in "+5x 5". Six digits a side keep both numbers inside an int.
    int a = 0, b = 0, used = 0;
    if (std::sscanf(s.c_str(), "%6dx%6d%n", &a, &b, &used) != 2 || used != static_cast<int>(s.size()) ||
        !std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == 'x'; }))
        return "\"" + s + "\" is not a size WxH, such as 1280x720";
    if (a < 1 || b < 1 || a > max_side || b > max_side)
        return "\"" + s + "\": each side must be from 1 to " + std::to_string(max_side);
    // The outputs change only once both sides have passed, so a refused text leaves the caller's
    // defaults alone.
    w = a;
    h = b;
    return {};
}

// One --watch option and what it last reported. The type and field are looked up once, when the
// option is parsed; the object is found by its path at each sample, because it may come and go as
// scenes change. `last` means something only once `seen` is true.
struct Watch {
    std::string spec, path;
    const ComponentType* type;
    const FieldInfo* field;
    nlohmann::json last;
    bool seen = false;
};

/// Seconds from the process's start to now, from the kernel's record of when it started (to the
/// kernel's clock tick, 10 ms); nullopt where there is no /proc.
std::optional<double> seconds_since_process_start() {
    std::ifstream in("/proc/self/stat");
    std::string stat;
    if (!std::getline(in, stat)) return std::nullopt;
    // The fields after the command name (which may hold spaces, so find its closing bracket);
    // the start time is field 22 of the line, 20 after the bracket.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    // Each pass overwrites `field`, so the last one read is what remains. The first is the process
    // state, number 3 on the line, which makes the 20th number 22.
    for (int i = 0; i < 20 && rest >> field;) ++i;
    const long ticks = sysconf(_SC_CLK_TCK);
    timespec now{};
    // The kernel counts start times from boot with suspended time included, as this clock does.
    // The monotonic clock stops during a suspend and would come out short.
    if (field.empty() || ticks <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
    // Ticks become seconds after boot: 123450 at 100 ticks a second is 1234.5 s.
    const double started = std::stod(field) / static_cast<double>(ticks);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 - started;
}

/// Launch to the first presented frame, and the process's peak resident memory.
void print_launch_stats(World& world) {
    const auto since_start = seconds_since_process_start();
    const Renderer* r = Renderer::of(world);
    if (since_start && r && r->first_present()) {
        // The process's age and the time since the first present come from clocks with different
        // origins, so only the two durations are subtracted. An age of 5 s with a first frame 3.8
        // s ago prints 1200.0 ms.
        const double since_present =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - *r->first_present()).count();
        std::printf("launch to first frame %.1f ms\n", (*since_start - since_present) * 1000.0);
    }
    rusage usage{};
    // Linux gives ru_maxrss in kilobytes, hence the division by 1024.
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        std::printf("peak memory %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
}

// Splits at the last colon and the last dot, so the object path may hold both itself:
// "A:B/C.1:Door.open" gives the path "A:B/C.1", the kind "Door" and the field "open". An unknown
// kind or field throws, which ends the run before its first frame. The object is not looked for
// here, since no scene has been loaded yet.
Watch parse_watch(const std::string& spec) {
    auto colon = spec.rfind(':');
    auto dot = spec.rfind('.');
    if (colon == std::string::npos || dot == std::string::npos || dot < colon)
        throw std::runtime_error("--watch " + spec + ": expected OBJECT_PATH:Behaviour.field");
    Watch w{spec, spec.substr(0, colon), nullptr, nullptr, nullptr};
    std::string kind = spec.substr(colon + 1, dot - colon - 1), field = spec.substr(dot + 1);
    w.type = ComponentRegistry::instance().find(kind);
    if (!w.type) throw std::runtime_error("--watch " + spec + ": unknown behaviour \"" + kind + "\"");
    w.field = w.type->field(field);
    if (!w.field)
        throw std::runtime_error("--watch " + spec + ": " + kind + " has no field \"" + field + "\" (fields: " +
                                 w.type->field_names() + ")");
    return w;
}

// Reports a value at the first sample and then only when it differs from the last one reported. A
// missing object or component reads as null, so the trace also shows the watched thing vanishing
// and coming back.
void sample_watch(World& world, Watch& w) {
    nlohmann::json value = nullptr;
    if (SceneObject* o = find_object_path(world.scene().roots(), w.path))
        for (const auto& c : o->components())
            if (&c->type() == w.type) {
                // The first component of the type is the one watched; a second one on the same
                // object is ignored.
                value = w.field->write(*c);
                break;
            }
    // Without `seen`, a first value of null would equal the initial null in `last` and go
    // unreported.
    if (w.seen && value == w.last) return;
    w.seen = true;
    w.last = value;
    world.trace().emit("watch", {{"watch", w.spec}, {"value", value}});
}

/// Processor time of the whole process so far.
double process_cpu_ms() {
    // This clock adds up all threads, so a frame that keeps four cores busy for 5 ms costs 20 ms
    // here and can exceed its wall-clock time.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

/// Frame times in fixed memory however long the run: 1% wide bins from 1 us to 100 s.
class FrameTimes {
public:
    /// A frame that took `ms` of wall-clock time and `cpu_ms` of the process's processor time
    /// (all its threads, the software rasteriser's included).
    void add(double ms, double cpu_ms) {
        // Bin i covers times from 1.01^i to 1.01^(i+1) microseconds. A 16 ms frame gives
        // log(16000) / log(1.01), about 972.9, and falls in bin 972. Times under 1 us are raised
        // to it and land in bin 0, which also keeps the logarithm from going negative; times past
        // the range land in the last bin.
        double x = std::log(std::max(ms, kLowMs) / kLowMs) / std::log(kStep);
        bins_[std::min(static_cast<std::size_t>(x), bins_.size() - 1)]++;
        // The slowest frames, slowest first, to tell where the 99th percentile comes from: more
        // work shows as more processor time, waiting for a busy machine's cores as less.
        Slow f{ms, cpu_ms, count_};
        // A slower frame takes an entry's place and the displaced one is carried on to the next
        // slot, so the list stays sorted and the fastest falls off the end. With 9, 7 and 5 ms in
        // the first three slots, an 8 takes the second and pushes 7 to the third. The strict
        // comparison keeps the earlier of two equal frames ahead.
        for (Slow& s : slowest_)
            if (f.ms > s.ms) std::swap(f, s);
        ++count_;
    }
    /// "frame (wall ms, cpu ms), ...": the slowest frames, counted from 0.
    std::string slowest() const {
        std::string out;
        for (const Slow& s : slowest_) {
            // Slots not yet filled hold 0 and sort last, so the first of them ends the list.
            if (s.ms <= 0) break;
            char buf[64];
            std::snprintf(buf, sizeof buf, "%s%llu (%.1f ms, cpu %.1f ms)", out.empty() ? "" : ", ",
                          static_cast<unsigned long long>(s.frame), s.ms, s.cpu_ms);
            out += buf;
        }
        return out;
    }
    std::uint64_t count() const { return count_; }
    /// The p-th fraction's frame time, to within a bin (1%).
    double percentile(double p) const {
        if (count_ == 0) return 0;
        // The rank counts from 0 and is rounded to the nearest frame: with 100 frames, p = 0.99
        // gives 98.01 and so rank 98, the second slowest.
        auto rank = static_cast<std::uint64_t>(p * static_cast<double>(count_ - 1) + 0.5);
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i < bins_.size(); ++i) {
            seen += bins_[i];
            // The bin holding that rank is the first whose running total exceeds it. Its middle on
            // the logarithmic scale is returned, within about half a percent of a time inside the
            // range: bin 972 reads as about 15.94 ms.
            if (seen > rank) return kLowMs * std::pow(kStep, static_cast<double>(i) + 0.5);
        }
        return kLowMs * std::pow(kStep, static_cast<double>(bins_.size()));
    }

private:
    static constexpr double kLowMs = 1e-3;
    static constexpr double kStep = 1.01;
    // The quotient is about 1851.3, so 1852 bins reach just past 100 s.
    std::array<std::uint64_t, 1852> bins_{};  // log(1e8) / log(1.01)
    struct Slow {
        double ms = 0, cpu_ms = 0;
        std::uint64_t frame = 0;
    };
    std::array<Slow, 5> slowest_{};
    std::uint64_t count_ = 0;
};

}  // namespace

// Setup that can fail on bad input comes before the loop and returns with a message. The world is
// declared ahead of the stream, the timeline and the watches it is connected to, so it is
// destroyed after them.
int run(const RunOptions& o) {
    // A caller can fill RunOptions without going through the parser's checks, so zero, negative,
    // infinite and NaN frame times are refused here too.
    if (o.dt && !(*o.dt > 0 && std::isfinite(*o.dt))) {
        std::cerr << "dreadhouse: --dt must be a positive number of seconds\n";
        return 1;
    }
    // Watches and timeline events look their kinds up in the registry, so this must come before
    // either is parsed. When run_main has already registered the kinds for a window, this is a
    // second call, which register_all must allow.
    register_all();
    World world;
    Log& log = world.log();
    if (!o.log_file.empty() && !log.open_file(o.log_file.string())) {
        std::cerr << "dreadhouse: cannot open log file " << o.log_file << "\n";
        return 1;
    }
    if (o.development) world.app().set_development(*o.development);
    world.app().set_screen_size(o.width, o.height);
    world.random().reseed(o.seed);
    if (o.dt) world.time().force_frame_time(*o.dt);
    if (o.load_steps > 0) world.scenes().set_build_budget(2, o.load_steps);

    std::ofstream trace_out;
    if (!o.trace.empty()) {
        trace_out.open(o.trace);
        if (!trace_out) {
            std::cerr << "dreadhouse: cannot write trace file " << o.trace << "\n";
            return 1;
        }
        world.trace().set_output(&trace_out);
    }
    // The world outlives the stream: detach it before the scene is torn down.
    struct DetachTrace {
        Trace& trace;
        // Locals are destroyed in reverse order, so this runs before trace_out closes, on the
        // early returns below as well as at the normal end.
        ~DetachTrace() { trace.set_output(nullptr); }
    } detach_trace{world.trace()};
    // Read after the log file and the trace are open, so a warning about the store reaches them.
    world.prefs().open(o.prefs.empty() ? Preferences::default_path() : o.prefs);

    std::optional<Timeline> timeline;
    std::vector<Watch> watches;
    Bot* bot = nullptr;
    try {
        world.scenes().set_data_root(o.data.empty() ? default_data_root() : o.data);
        // The project comes before the modules because the physics settings take their collision
        // matrix from the project file.
        world.scenes().load_project();
        install_modules(world, o);
        if (!o.input.empty()) timeline = Timeline::load(o.input);
        for (const auto& spec : o.watch) watches.push_back(parse_watch(spec));
        std::string scene = o.scene;
        if (!o.bot.empty()) {
            Route route = Route::load(o.bot);
            // The route's scene has to be read here, before the route is moved into the bot.
            if (route.scene && !o.scene_given) scene = *route.scene;
            // Before the load, so that the first scene is reported too.
            auto b = std::make_unique<Bot>(world, std::move(route));
            // The world takes ownership of the bot; this pointer is kept to ask whether the route
            // is finished and how it went, and is good only while the world keeps the subsystem.
            bot = b.get();
            world.add_subsystem(std::move(b));
        }
        auto entry = world.scenes().resolve(scene);
        if (!entry) throw std::runtime_error("unknown scene \"" + scene + "\": not an index or name of the scene list, nor a scene file");
        world.scenes().load_now(*entry);
    } catch (const GraphicsUnavailable& e) {
        // Caught ahead of the general handler so that missing graphics has an exit status of its
        // own, which a script can tell from bad input.
        std::cerr << "dreadhouse: " << e.what() << "\n";
        return kExitNoGraphics;
    } catch (const std::exception& e) {
        std::cerr << "dreadhouse: " << e.what() << "\n";
        return 1;
    }
    // This callback and the frame-end one hold references to locals of this function, so the world
    // must not call them once those locals are gone.
    if (timeline) world.set_input_feed([&](World& w) { timeline->feed(w); });
    bool quit_traced = false;
    world.set_frame_end([&](World& w) {
        // Watches are sampled first, so the values of the quitting frame stand before the quit
        // event in the trace.
        for (auto& watch : watches) sample_watch(w, watch);
        if (w.app().quit_requested() && !quit_traced) {
            quit_traced = true;
            w.trace().emit("quit");
        }
        if (trace_out.is_open()) trace_out.flush();  // a run that crashes keeps its trace so far
    });

    FrameTimes frame_ms, frame_cpu_ms;
    // The same per scene, keyed by the scene a frame started in (a route's house apart from its menu).
    std::vector<std::pair<std::string, std::unique_ptr<FrameTimes>>> scene_ms;
    // Points out the entry of the scene being timed. It is an index because growing the vector
    // would invalidate a pointer to an element; the histograms are held by pointer so that growth
    // does not copy some 15 KB of bins each.
    std::size_t scene_at = 0;
    // Taken after the load, so that loading time is not passed to the world as part of the first
    // frame.
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        // The limits are tested before the step, so --frames 0 ends without running a frame.
        if (o.frames && world.time().frame() >= *o.frames) {
            if (bot) bot->stop("the run's " + std::to_string(*o.frames) + " frames are over");
            break;
        }
        // The small allowance absorbs rounding in summed frame times: sixty steps of 1/60 s may
        // add up to a hair under 1 s, which would otherwise cost a 61st frame.
        if (o.seconds && world.time().real_time() >= *o.seconds - 1e-9) {
            if (bot) bot->stop("the run's " + std::to_string(*o.seconds) + " s are over");
            break;
        }
        auto start = std::chrono::steady_clock::now();
        const double cpu_start = o.stats ? process_cpu_ms() : 0;
        // Measured from start to start, so it covers the whole previous pass of the loop, while
        // `ms` below covers the step alone.
        double real = std::chrono::duration<double>(start - last).count();
        last = start;
        // The list is searched only when the name differs from the current entry's. A scene that
        // is entered again goes on with its earlier histogram, so visiting A, B and A leaves two
        // entries.
        if (o.stats && (scene_ms.empty() || scene_ms[scene_at].first != world.scene().name())) {
            const std::string& name = world.scene().name();
            auto seen = std::find_if(scene_ms.begin(), scene_ms.end(), [&](const auto& s) { return s.first == name; });
            if (seen == scene_ms.end()) seen = scene_ms.emplace(scene_ms.end(), name, std::make_unique<FrameTimes>());
            scene_at = static_cast<std::size_t>(seen - scene_ms.begin());
        }
        world.step(real);
        if (o.stats) {
            const double cpu = process_cpu_ms() - cpu_start;
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            frame_ms.add(ms, cpu);
            // Processor time is passed as the binned value as well, so this histogram's
            // percentiles are those of processor time.
            frame_cpu_ms.add(cpu, cpu);
            scene_ms[scene_at].second->add(ms, cpu);
        }
        // Tested after the statistics, so the frame that asks to quit is counted too.
        if (world.app().quit_requested()) {
            if (bot) bot->stop("the game quit");
            break;
        }
        if (bot && bot->finished()) break;
    }
    // The trace is still attached at this point, so anything a subsystem emits while shutting down
    // reaches the file.
    for (auto& s : world.subsystems()) s->shutdown(world);
    if (o.stats) {
        std::printf("frames %llu, frame time median %.3f ms, p99 %.3f ms\n",
                    static_cast<unsigned long long>(world.time().frame()), frame_ms.percentile(0.5),
                    frame_ms.percentile(0.99));
        std::printf("processor time per frame median %.3f ms, p99 %.3f ms\n", frame_cpu_ms.percentile(0.5),
                    frame_cpu_ms.percentile(0.99));
        std::printf("slowest frames %s\n", frame_ms.slowest().c_str());
        // With a single scene these lines would repeat the totals above.
        if (scene_ms.size() > 1)
            for (const auto& [name, times] : scene_ms)
                std::printf("scene \"%s\": frames %llu, frame time median %.3f ms, p99 %.3f ms\n", name.c_str(),
                            static_cast<unsigned long long>(times->count()), times->percentile(0.5), times->percentile(0.99));
        print_launch_stats(world);
    }
    // A non-zero status from the application outranks a failed route.
    if (int status = world.app().exit_status()) return status;
    return bot && bot->status() == Bot::Status::Failed ? 3 : 0;
}

// The window loop calls the lambda with null once it has a window, or with the reason as text when
// it could not get one. The options are copied first, so the caller's set is unchanged in either
// case.
int run_in_window(WindowRunner window, const RunOptions& options, SceneRunner run) {
    return window(options.width, options.height, [&](const char* no_window) {
        RunOptions o = options;
        if (!no_window) {
            o.headless = false;
            o.render = true;
            return run(o);
        }
        std::cerr << "dreadhouse: no window (" << no_window << "); running the scene headless for 10 seconds\n";
        o.headless = true;
        // Nobody can close a run without a window, so it gets a length, and the fixed frame time
        // makes that 600 frames however fast the machine is.
        o.seconds = 10;
        o.dt = 1.0 / 60.0;
        return run(o);
    });
}

// Options before a subcommand fill `play` and those after `run` fill `headless`, so `dreadhouse
// --seed 5 run --seconds 1` still runs with seed 1. A bad command line returns 2; otherwise the
// status is that of whatever was run.
int run_main(int argc, char** argv) {
    CLI::App cli{"Dreadhouse, a first-person horror game"};
    cli.set_version_flag("--version", "dreadhouse 0.1");
    RunOptions play;
    RunOptions headless;
    auto common = [](CLI::App& app, RunOptions& o) {
        app.add_option("--scene", o.scene, "scene list index, scene name or scene file");
        app.add_option("--data", o.data, "folder holding scenes/ and assets/");
        app.add_option("--prefs", o.prefs, "preference file (default: the user's data folder)");
        app.add_option("--log", o.log_file, "also write the log to this file");
        app.add_option("--seed", o.seed, "random seed");
        app.add_option("--development", o.development, "run as inside the development host (true/false)");
        app.add_option("--size", [&o](const CLI::results_t& r) {
               // Throwing, where returning false would only report a failed conversion, lets the
               // message say which rule the size broke.
               if (std::string why = size_problem(r[0], o.width, o.height); !why.empty())
                   throw CLI::ValidationError("--size", why);
               return true;
           }, "screen size WxH")->type_name("WxH");
        app.add_option("--render-scale", o.render_scale, "draw the 3D view at this fraction of the screen size")
            ->check(CLI::Range(0.25f, 1.0f));
        app.add_option("--frame-target", o.frame_target_ms,
                       "dynamic resolution: lower the render scale to hold this frame time (milliseconds)")
            ->check(CLI::Range(0.0f, 1000.0f));
        app.add_option("--load-steps", o.load_steps,
                       "with a forced frame time: objects built or warm-up pieces drawn a frame while a scene "
                       "loads (default 0: a whole load in one frame)")
            ->check(CLI::Range(0, 1000000));
    };
    common(cli, play);
    CLI::App* run_cmd = cli.add_subcommand("run", "run a scene without a window (automation)");
    common(*run_cmd, headless);
    // Seconds within [lo, hi]; lo 0 also allows 0.
    auto seconds_check = [](double lo, double hi) {
        // A validator accepts with an empty string and refuses with the problem's text. The bounds
        // are captured by value because the validator is used after seconds_check has returned.
        return CLI::Validator(
            [lo, hi](std::string& s) -> std::string {
                char* end = nullptr;
                double v = std::strtod(s.c_str(), &end);
                // strtod stops at the first character it cannot use, so `end` must have reached
                // the terminator: "5s" is refused. It also accepts "inf" and "nan", which isfinite
                // turns away.
                bool number = end != s.c_str() && *end == '\0' && std::isfinite(v);
                if (number && v >= lo && v <= hi && (v > 0 || lo == 0)) return {};
                // Picks the more helpful message: with lo = 1e-6, a 0 is "not a positive number"
                // while 1e-7 is outside the range.
                if (!number || v < 0 || (v == 0 && lo > 0))
                    return "\"" + s + "\" is not a " + (lo == 0 ? "non-negative" : "positive") + " number of seconds";
                return "\"" + s + "\" seconds is outside " + format_number(lo) + " to " + format_number(hi);
            },
            "SECONDS");
    };
    auto* secs = run_cmd->add_option("--seconds", headless.seconds, "run for this many seconds of unscaled time")
                     ->check(seconds_check(0, kMaxRunSeconds));
    auto* frames = run_cmd->add_option("--frames", headless.frames, "run for this many frames")
                       ->check(CLI::Validator(
                           [](std::string& s) -> std::string {
                               // The length test comes first because stoull throws on overflow.
                               // Thirteen digits always fit, and the largest count allowed,
                               // 1000000000000, has exactly thirteen.
                               bool digits = !s.empty() && s.size() <= 13 &&
                                             std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
                               if (digits && std::stoull(s) <= kMaxRunFrames) return {};
                               return "\"" + s + "\" is not a frame count from 0 to " + std::to_string(kMaxRunFrames);
                           },
                           "FRAMES"));
    secs->excludes(frames);
    run_cmd->add_option("--dt", headless.dt, "fixed frame time in seconds")
        ->check(seconds_check(kMinFrameTime, kMaxFrameTime));
    run_cmd->add_option("--input", headless.input, "input timeline (JSON)")->check(CLI::ExistingFile);
    run_cmd->add_option("--trace", headless.trace, "write the trace (JSON lines) here");
    run_cmd->add_option("--watch", headless.watch, "OBJECT_PATH:Behaviour.field to trace on change");
    run_cmd->add_flag("--stats", headless.stats,
                      "print frames, frame-time median and 99th percentile, launch to the first frame, peak memory");
    run_cmd->add_option("--audio-out", headless.audio_out, "write what was heard to this WAV file");
    run_cmd->add_flag("--render", headless.render, "render every frame offscreen");
    run_cmd->add_option("--screenshot", headless.screenshot, "with --render: write the last frame as PNG");
    add_bot_options(cli, *run_cmd, play, headless);
    PlanOptions plan_options;
    CLI::App* plan_cmd = cli.add_subcommand("plan", "draw a scene from above as a PNG (authors and reviewers)");
    plan_cmd->add_option("--scene", plan_options.scene, "scene list index, scene name or scene file");
    plan_cmd->add_option("--data", plan_options.data, "folder holding scenes/ and assets/");
    plan_cmd->add_option("--out", plan_options.out, "the PNG to write")->required();
    plan_cmd->add_option("--route", plan_options.route, "a route to draw: a bot route or a JSON list of [x, y, z]")->check(CLI::ExistingFile);
    plan_cmd->add_option("--size", [&plan_options](const CLI::results_t& r) {
            if (std::string why = size_problem(r[0], plan_options.width, plan_options.height, kMaxPlanSide); !why.empty())
                throw CLI::ValidationError("--size", why);
            return true;
        }, "image size WxH (default 1024x1024)")->type_name("WxH");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // The library has separate codes for its kinds of error; they all become 2 here.
        return cli.exit(e) == 0 ? 0 : 2;  // --help and --version end normally
    }
    // The default scene is also "0", so the value cannot show whether --scene was given; only the
    // count can.
    headless.scene_given = run_cmd->count("--scene") > 0;
    play.scene_given = cli.count("--scene") > 0;
    // A subcommand converts to true when the command line named it.
    if (*plan_cmd) return plan(plan_options);
    if (*run_cmd) {
        // Without a window to close, a run needs a length. A bot's route brings its own end and so
        // stands in for one.
        if (!headless.seconds && !headless.frames && headless.bot.empty()) {
            std::cerr << "dreadhouse run: give --seconds or --frames\n";
            return 2;
        }
        // Otherwise the bot's steps would follow the wall clock and vary with the machine. It is
        // set before the next check, which needs to know the frame time.
        if (!headless.bot.empty() && !headless.dt) headless.dt = kBotFrameTime;
        // Each option has passed its own limits, but together they can still ask too much: 1e7 s
        // at 1e-6 s a frame is 1e13 frames, ten times the maximum.
        if (headless.seconds && headless.dt && *headless.seconds / *headless.dt > static_cast<double>(kMaxRunFrames)) {
            std::cerr << "dreadhouse run: --seconds " << *headless.seconds << " at --dt " << *headless.dt
                      << " would need more than " << kMaxRunFrames << " frames\n";
            return 2;
        }
        return run(headless);
    }
    register_all();  // the render module registers the window loop
    if (!play.bot.empty()) return run_bot_window(play, &run);
    if (WindowRunner w = window_runner()) {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        // An empty variable counts as no display. One that is set may still name a display that
        // cannot be opened, and run_in_window then has its own fallback.
        if ((display && *display) || (wayland && *wayland)) return run_in_window(w, play, &run);
    }
    std::cerr << "dreadhouse: no display; running the scene headless for 10 seconds\n";
    // The same 600 fixed frames as the fallback in run_in_window.
    play.seconds = 10;
    play.dt = 1.0 / 60.0;
    return run(play);
}

}  // namespace dh
