/*
 * Drives the headless runner in-process on small scenes written to a temporary data folder, then
 * checks what a run leaves behind: exit status, trace, log file, preference file, printed text and
 * error line. A test writes its scene and fills in `opts` first, because `run_captured` hands them
 * to the runner as they stand at that moment. The behaviours in the scenes report through the
 * process-wide lists `input_samples()` and `rolls()`, which the fixture empties once per test, so
 * a test that reads them after several runs has to empty them between runs. The table of bad
 * inputs near the end shares one test body, which compares the runner's own error line with the
 * expected fragments.
 */
#include <gtest/gtest.h>

#include "platform/base/preferences.h"
#include "tests/platform/app/run_fixture.h"

namespace dh::test {
namespace {

using nlohmann::json;

// Plain substring search, case-sensitive. An empty `part` is found in any text, so an empty
// expected fragment would check nothing.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One scene exercises each kind of trace line. `Root` counts in even frames, `Boss` switches
// `Lamp` off in frame 2 and on again in frame 4, then quits in frame 5. `Template` is inactive
// from the start, so it must leave no "active" line.
TEST_F(RunnerTest, TraceRecordsLoadSwitchesLogLinesWatchesAndQuit) {
    write("scenes/main.json", R"({"objects": [
        {"name": "Root", "components": [{"type": "Counter", "every": 2}], "children": [{"name": "Child"}]},
        {"name": "Lamp"},
        {"name": "Template", "active": false, "components": [{"type": "Counter"}]},
        {"name": "Boss", "components": [{"type": "Switcher", "target": "Lamp", "off_at": 2, "on_at": 4,
                                          "quit_at": 5}]}]})");
    // Far beyond frame 5, so that the run ends through the Switcher's quit and not through the
    // frame limit.
    opts.frames = 100;
    // `Ghost` is in no object of the scene. That is accepted as long as the behaviour and field
    // exist; only an unknown field or a malformed spec stops the run, as the rejected cases below
    // show.
    opts.watch = {"Root:Counter.count", "Ghost:Counter.count"};
    Outcome r = run_captured();
    ASSERT_EQ(r.status, 0) << r.err;

    // Checks the whole trace, including lines written before the scene load, which `trace()` would
    // cut off. The comparison is exact: at dt 0.1 a line of frame 4 must carry the double nearest
    // 0.4, with no rounding error left from adding up steps.
    for (const auto& l : trace_lines()) {
        ASSERT_TRUE(l.at("frame").is_number_unsigned()) << l;
        ASSERT_TRUE(l.at("t").is_number()) << l;
        EXPECT_EQ(l.at("t").get<double>(), l.at("frame").get<double>() / 10.0) << l;
    }
    auto lines = trace();
    ASSERT_FALSE(lines.empty());

    // Compares the whole object, so an added or missing key in the scene line fails here too.
    EXPECT_EQ(lines.front(), (json{{"event", "scene"}, {"frame", 0}, {"t", 0.0}, {"name", "main"}, {"index", 0},
                                   {"file", (dir / "scenes/main.json").string()}}));
    // The vector keeps the order of the trace, so the comparison also fixes that a parent is
    // reported before its child and that objects follow their order in the scene file.
    std::vector<std::tuple<int, std::string, bool>> switches;
    for (const auto& l : events(lines, "active"))
        switches.emplace_back(l["frame"].get<int>(), l["object"].get<std::string>(), l["active"].get<bool>());
    // The inactive template never shows; children are reported by path.
    EXPECT_EQ(switches, (std::vector<std::tuple<int, std::string, bool>>{
                            {0, "Root", true}, {0, "Root/Child", true}, {0, "Lamp", true}, {0, "Boss", true},
                            {2, "Lamp", false}, {4, "Lamp", true}}));

    // The list is compared as a whole, so any further log line from the scene load onwards breaks
    // the test. Lines that modules log earlier are already cut away by `trace()`.
    std::vector<std::tuple<int, std::string, std::string>> logs;
    for (const auto& l : events(lines, "log"))
        logs.emplace_back(l["frame"].get<int>(), l["level"].get<std::string>(), l["text"].get<std::string>());
    EXPECT_EQ(logs, (std::vector<std::tuple<int, std::string, std::string>>{{0, "info", "scene loaded: main"},
                                                                          {2, "info", "switching off"}}));

    // First sample at the end of frame 1, then only changes; a missing object reads as null.
    EXPECT_EQ(watched(lines, "Root:Counter.count"),
              (std::vector<std::pair<int, json>>{{1, 0}, {2, 1}, {4, 2}}));
    // The value stays null for the whole run, so the rule of tracing only changes leaves a single
    // line, the first sample.
    EXPECT_EQ(watched(lines, "Ghost:Counter.count"), (std::vector<std::pair<int, json>>{{1, nullptr}}));

    // The run ends after the frame that asked to quit; nothing is traced after it.
    EXPECT_EQ(events(lines, "quit").size(), 1u);
    // Being last in the file matters as much as being there: a watch or log line written after the
    // quit would take its place.
    EXPECT_EQ(lines.back().at("event"), "quit");
    EXPECT_EQ(lines.back().at("frame"), 5);
}

// The InputProbe adds one sample per frame, so the number of samples is the number of frames run.
// With 0 the scene is still loaded and traced, but no frame runs.
TEST_F(RunnerTest, FramesStopAfterExactlyThatManyFrames) {
    write("scenes/main.json", R"({"objects": [{"name": "P", "components": [{"type": "InputProbe"}]}]})");
    for (std::uint64_t n : {0u, 1u, 7u}) {
        // The list lives as long as the process, so without this the second round would also count
        // the samples of the first.
        input_samples().clear();
        opts.frames = n;
        Outcome r = run_captured();
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(input_samples().size(), n);
        auto lines = trace();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().at("event"), "scene") << "--frames " << n;
        // An upper bound only, because a frame in which nothing happens writes no trace line. With
        // no watch set, the last line may belong to a frame well before n.
        EXPECT_LE(lines.back().at("frame").get<std::uint64_t>(), n);
    }
}

// The run stops at the end of the first frame whose time is at or past the limit, so a limit
// between two frames rounds up.
TEST_F(RunnerTest, SecondsStopAtTheFirstFrameThatReachesThem) {
    write("scenes/main.json", R"({"objects": [{"name": "P", "components": [{"type": "InputProbe"}]}]})");
    struct Case {
        double dt, seconds;
        std::size_t frames;
    };
    // At dt 0.1, 0.5 s is reached exactly by frame 5, and rounding must not add a sixth; 0.55 s
    // needs frame 6, at 0.6 s. At dt 0.3, three frames give 0.9 s, so 1.0 s takes a fourth. Zero
    // seconds runs no frame.
    for (const Case& c : {Case{0.1, 0.5, 5}, Case{0.1, 0.55, 6}, Case{0.25, 1.0, 4}, Case{0.3, 1.0, 4},
                          Case{0.1, 0.0, 0}}) {
        input_samples().clear();
        // The fixture sets a limit of 5 frames. It has to be unset, not zeroed, since 0 is itself
        // a limit that runs no frame.
        opts.frames.reset();
        opts.seconds = c.seconds;
        opts.dt = c.dt;
        Outcome r = run_captured();
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(input_samples().size(), c.frames) << "--dt " << c.dt << " --seconds " << c.seconds;
    }
}

// At scale 0.5 each frame moves unscaled time by 0.1 s but game time by 0.05 s. Frame 4 is
// therefore 0.4 s for the timeline and 0.2 s in the trace, and the run's last frame, 10, is 1.0 s
// for the limit and 0.5 s in the trace.
TEST_F(RunnerTest, SecondsAndTimelineCountUnscaledTimeWhileTheTraceShowsGameTime) {
    write("scenes/main.json", R"({"objects": [{"name": "P", "components": [
        {"type": "Slowmo", "scale": 0.5}, {"type": "InputProbe"}, {"type": "Counter", "every": 1}]}]})");
    timeline(R"([{"t": 0.4, "key": "f"}])");
    opts.frames.reset();
    opts.seconds = 1.0;
    opts.watch = {"P:Counter.count"};  // changes in every frame
    Outcome r = run_captured();
    ASSERT_EQ(r.status, 0) << r.err;
    // Samples start with frame 1, so index 3 holds frame 4.
    auto f = samples_of("f");
    ASSERT_EQ(f.size(), 10u);  // one second of unscaled time at dt 0.1
    EXPECT_FALSE(f[2].down);
    EXPECT_TRUE(f[3].down);  // frame 4: 0.4 s unscaled
    auto lines = trace();
    // Game time gains one second in 20 frames, hence the division by 20 where the unscaled runs
    // divide by 10.
    for (const auto& l : lines) EXPECT_EQ(l.at("t").get<double>(), l.at("frame").get<double>() / 20.0) << l;
    EXPECT_EQ(lines.back().at("frame"), 10);
}

TEST_F(RunnerTest, SameSeedRepeatsTheRandomNumbers) {
    write("scenes/main.json", R"({"objects": [{"name": "D", "components": [{"type": "Dice"}]}]})");
    // Returns a copy of the list, which is what lets `first` survive the next call's `clear()`.
    // The status is checked with EXPECT because ASSERT returns without a value and does not
    // compile in a lambda that returns one.
    auto draw = [&](std::uint64_t seed) {
        rolls().clear();
        opts.seed = seed;
        EXPECT_EQ(run_captured().status, 0);
        return rolls();
    };
    std::vector<double> first = draw(7);
    // Four ranged draws and one plain draw. The check also keeps the comparisons below from
    // passing on two empty lists.
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(draw(7), first);
    EXPECT_NE(draw(8), first);
}

// Each run raises `runs` by one from what the store holds, so 2 after two runs shows that the
// second run read what the first one wrote. The `profile` folder does not exist beforehand and is
// made along the way.
TEST_F(RunnerTest, PrefsOptionKeepsTheStoreInThatFileAcrossRuns) {
    write("scenes/main.json", R"({"objects": [{"name": "R", "components": [{"type": "RunCounter"}]}]})");
    opts.prefs = dir / "profile/store.json";
    ASSERT_EQ(run_captured().status, 0);
    ASSERT_TRUE(std::filesystem::exists(opts.prefs));
    ASSERT_EQ(run_captured().status, 0);
    // A fresh store opened on the file, so the values come from disk. 0.25 has an exact binary
    // form, which allows comparing the float with EXPECT_EQ.
    Preferences store(opts.prefs);
    EXPECT_EQ(store.get_int("runs"), 2);
    EXPECT_EQ(store.get_float("volume"), 0.25f);
}

TEST_F(RunnerTest, LogOptionWritesEveryLineWithFrameAndTime) {
    opts.log_file = dir / "run.log";
    ASSERT_EQ(run_captured().status, 0);
    std::ifstream in(opts.log_file);
    std::stringstream text;
    text << in.rdbuf();
    // The bracket holds the frame number and the time in seconds with three decimals.
    EXPECT_TRUE(contains(text.str(), "[0 0.000] info: scene loaded: main")) << text.str();
}

TEST_F(RunnerTest, CorruptStoreIsReportedInTheLogFileAndTheTraceAndKeptAside) {
    // JSON cut off in the middle of an object, as an interrupted write would leave it. The run
    // must go on with status 0 despite it.
    write("prefs.json", "{\"ints\": {\"runs\": ");
    opts.log_file = dir / "run.log";
    Outcome r = run_captured();
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(opts.log_file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(contains(text.str(), "warning: preference file " + opts.prefs.string() + " is corrupt")) << text.str();
    // Reads the full trace, not `trace()`, because the store may be opened before the scene loads,
    // and its warning would then be cut away.
    auto warnings = events(trace_lines(), "log");
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.front()["level"], "warning");
    EXPECT_EQ(corrupt_copies(dir.path(), "prefs.json").size(), 1u);
}

// JSON text has to be UTF-8, and nlohmann's `dump` throws by default on a string that is not. A
// raw file name in a log text could therefore break the trace.
TEST_F(RunnerTest, FileNamesThatAreNotUtf8ReachTheTraceAsValidText) {
    // A corrupt store whose file name is not UTF-8: its warning names the file in the trace.
    opts.prefs = dir / "pr\xff\xfe.json";
    std::ofstream(opts.prefs) << "garbage";
    Outcome r = run_captured();
    ASSERT_EQ(r.status, 0) << r.err;
    auto warnings = events(trace_lines(), "log");  // every line parses
    ASSERT_FALSE(warnings.empty());
    // Each of the two invalid bytes becomes its own U+FFFD, the bytes EF BF BD, while the rest of
    // the name stays readable.
    EXPECT_TRUE(contains(warnings.front()["text"].get<std::string>(), "pr\xEF\xBF\xBD\xEF\xBF\xBD.json"))
        << warnings.front().dump();
}

// Statistics go to standard output, apart from the log and error lines. Only the fixed wording is
// checked, since the times differ from run to run.
TEST_F(RunnerTest, StatsPrintFramesAndFrameTimes) {
    opts.stats = true;
    opts.frames = 3;
    Outcome r = run_captured();
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, "frames 3, frame time median ")) << r.out;
    EXPECT_TRUE(contains(r.out, " p99 ")) << r.out;
}

TEST_F(RunnerTest, SceneIsChosenByIndexNameFileNameOrPath) {
    write("scenes/extra.json", R"({"objects": []})");
    std::filesystem::path elsewhere = write("elsewhere/loose.json", R"({"objects": []})");
    struct Case {
        std::string spec, name;
        int index;
        std::filesystem::path file;
    };
    // The first three specs lead to entries of the scene list and give their index. `extra` lies
    // in the scenes folder but not in the list, and `loose` is reached by path; both get index -1
    // and take their name from the file name without its extension.
    for (const Case& c : {Case{"1", "second", 1, dir / "scenes/second.json"},
                          Case{"main", "main", 0, dir / "scenes/main.json"},
                          Case{"second.json", "second", 1, dir / "scenes/second.json"},
                          Case{"extra", "extra", -1, dir / "scenes/extra.json"},
                          Case{elsewhere.string(), "loose", -1, elsewhere}}) {
        opts.scene = c.spec;
        Outcome r = run_captured();
        ASSERT_EQ(r.status, 0) << c.spec << ": " << r.err;
        auto scene = events(trace(), "scene");
        ASSERT_EQ(scene.size(), 1u) << c.spec;
        EXPECT_EQ(scene[0]["name"], c.name) << c.spec;
        EXPECT_EQ(scene[0]["index"], c.index) << c.spec;
        // Asks whether both paths lead to the same file, so a different spelling of the path does
        // not matter.
        EXPECT_TRUE(std::filesystem::equivalent(scene[0]["file"].get<std::string>(), c.file)) << c.spec;
    }
}

// One bad input and the message it must give. The fields are filled by position, so a case that
// sets `expect` has to spell out `pick` as well, even when it is "main".
struct BadRun {
    const char* name;
    std::string scene;     // main.json; empty keeps the fixture's
    std::string timeline;  // empty: none
    std::string watch;     // empty: none
    std::string pick = "main";
    // Fragments that must each appear in the error line.
    std::vector<std::string> expect;
};

// GoogleTest finds this overload by argument type and uses it when it names a parameter; without
// it the struct would be printed as raw bytes.
void PrintTo(const BadRun& c, std::ostream* os) { *os << c.name; }

class RunnerRejects : public RunnerTest, public ::testing::WithParamInterface<BadRun> {};

// Empty fields leave the fixture's valid setup in place, so each case breaks just one thing.
TEST_P(RunnerRejects, WithExitStatusOneAndAMessageNamingFilePlaceAndProblem) {
    const BadRun& c = GetParam();
    if (!c.scene.empty()) write("scenes/main.json", c.scene);
    if (!c.timeline.empty()) timeline(c.timeline);
    if (!c.watch.empty()) opts.watch = {c.watch};
    opts.scene = c.pick;
    Outcome r = run_captured();
    EXPECT_EQ(r.status, 1);
    // Empty when the runner printed no error line of its own, and then each expected fragment is
    // reported missing. The failure text shows all of stderr, not only this line.
    std::string line = error_line(r.err);
    for (const auto& part : c.expect) EXPECT_TRUE(contains(line, part)) << "missing \"" << part << "\" in: " << r.err;
}

// A valid scene, so in the cases that use it the error has to come from the timeline or the watch.
// Their paths start with its object `A`.
const std::string kCounterScene = R"({"objects": [{"name": "A", "components": [{"type": "Counter"}]}]})";

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerRejects,
    ::testing::Values(
        BadRun{"MalformedJson", "{\n  \"objects\": [\n    {\"name\": \"A\",, }\n  ]\n}", "", "", "main",
               {"scenes/main.json:3:18: malformed JSON"}},
        BadRun{"UnknownComponentKind", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})", "", "",
               "main", {"scenes/main.json: /objects/0/components/0/type: unknown component kind \"Nope\""}},
        BadRun{"UnknownField", R"({"objects": [{"name": "A", "components": [{"type": "Counter", "cuont": 1}]}]})",
               "", "", "main",
               {"scenes/main.json: /objects/0/components/0: unknown field \"cuont\" of Counter (fields: count, every)"}},
        BadRun{"WrongValueType",
               R"({"objects": [{"name": "A", "components": [{"type": "Counter", "count": "many"}]}]})", "", "", "main",
               {"scenes/main.json: /objects/0/components/0/count: field \"count\" of Counter: expected a whole "
                "number, got a string"}},
        BadRun{"ReferenceToNothing",
               R"({"objects": [{"name": "A", "components": [{"type": "Switcher", "target": "Ghost"}]}]})", "", "",
               "main", {"scenes/main.json: /objects/0/components/0/target: no object at path \"Ghost\""}},
        BadRun{"UnknownSceneName", "", "", "", "nowhere", {"unknown scene \"nowhere\""}},
        BadRun{"UnknownSceneIndex", "", "", "", "9", {"unknown scene \"9\""}},
        BadRun{"UnknownKeyName", kCounterScene, R"([{"t": 0, "key": "f"}, {"t": 1, "key": "kk"}])", "", "main",
               {"timeline.json: event 1: unknown key \"kk\""}},
        BadRun{"MisspeltEventKey", kCounterScene, R"([{"t": 0, "key": "f", "donw": false}])", "", "main",
               {"timeline.json: event 0: unexpected \"donw\""}},
        BadRun{"TwoThingsInOneEvent", kCounterScene, R"({"events": [{"frame": 2, "key": "f", "axis": "Vertical"}]})",
               "", "main", {"timeline.json: event 0: an event sets one thing"}},
        BadRun{"CallOfUnknownBehaviour", kCounterScene, R"([{"t": 0, "call": "A:Nope.bump"}])", "", "main",
               {"timeline.json: event 0: unknown behaviour \"Nope\""}},
        BadRun{"CallOfUnknownOperation", kCounterScene, R"([{"t": 0, "call": "A:Counter.explode"}])", "", "main",
               {"timeline.json: event 0: Counter has no operation \"explode\" (operations: bump, quit)"}},
        BadRun{"CallWithoutTarget", kCounterScene, R"([{"frame": 1, "call": "bump"}])", "", "main",
               {"\"call\" must be \"OBJECT_PATH:Behaviour.operation\""}},
        BadRun{"MalformedTimeline", kCounterScene, "[{\"t\": 0,", "", "main", {"timeline.json:1:10: malformed JSON"}},
        BadRun{"PadButtonPastItsType", kCounterScene, R"([{"t": 0, "pad_button": 4294967296, "down": true}])", "", "main",
               {"timeline.json: event 0: button index out of range"}},
        BadRun{"FrameNumberPastItsType", kCounterScene, R"([{"frame": 18446744073709551615, "key": "f"}])", "", "main",
               {"timeline.json: event 0: \"frame\" must be a frame number from 1"}},
        BadRun{"NumberTooLargeForJson", kCounterScene, R"([{"t": 1e999, "key": "f"}])", "", "main",
               {"timeline.json:1:8: the number 1e999 is too large"}},
        BadRun{"WatchOfUnknownField", kCounterScene, "", "A:Counter.nope", "main",
               {"--watch A:Counter.nope: Counter has no field \"nope\" (fields: count, every)"}},
        BadRun{"WatchWithoutField", kCounterScene, "", "A", "main", {"expected OBJECT_PATH:Behaviour.field"}}),
    [](const ::testing::TestParamInfo<BadRun>& i) { return std::string(i.param.name); });

TEST_F(RunnerTest, UnwritableTraceFileEndsTheRunWithStatusOne) {
    // None of these folders exist. The run must fail rather than go on without the trace that was
    // asked for.
    opts.trace = dir / "no/such/folder/trace.jsonl";
    Outcome r = run_captured();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(error_line(r.err), "cannot write trace file")) << r.err;
}

TEST_F(RunnerTest, NonPositiveFrameTimeIsRefusedInsteadOfRunningForever) {
    // With the frame limit gone and a frame time of 0, the clock would never reach one second, so
    // the value has to be refused before the first frame.
    opts.frames.reset();
    opts.seconds = 1;
    opts.dt = 0.0;
    Outcome r = run_captured();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(error_line(r.err), "--dt must be a positive number of seconds")) << r.err;
}

}  // namespace
}  // namespace dh::test
