/*
 * Tests the bot that plays a route file: parsing with its error messages, walking in the sandbox
 * scene, and working keys, controls and scene checks in small scenes. A run test writes a route,
 * points the options at it, runs the game and then judges the exit status together with the trace,
 * whose "bot" lines report each step's progress. A route that ends well gives status 0 and a
 * "done" line; one that fails at a step gives status 3 and a single "failed" line with the reason.
 * The options must be complete before the run starts, and the trace is read after it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

#include "platform/app/bot.h"
#include "tests/platform/app/run_fixture.h"

namespace dh::test {
namespace {

using nlohmann::json;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Keeps the trace's order, so callers can compare reports by index. The status is looked up only
// on bot lines, as the other events need not have one.
std::vector<std::string> bot_texts(const std::vector<json>& lines, const std::string& status) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.at("event") == "bot" && l.at("status") == status) out.push_back(l.at("text").get<std::string>());
    return out;
}

// ---- Route files ----

TEST(RouteFile, ReadsEveryKindOfStep) {
    // One step of each kind, with the optional keys spread over them, so the checks below refer to
    // steps by their place in this list.
    Route r = Route::parse(R"({"scene": "sandbox", "steps": [
        {"go": [1, 2], "name": "door"}, {"go": [1, 0.5, 2], "radius": 0.2, "timeout": 4},
        {"look": [0, 1, 3]}, {"wait": 0.5}, {"hold": "e", "seconds": 1}, {"press": "space"},
        {"control": "Canvas/Play"}, {"expect_scene": "credits", "timeout": 40}, {"expect_scene": 2},
        {"go": [3, 4], "until_control": "MainCamera/gameOver/Menu"}]})",
                           "r.json");
    ASSERT_EQ(r.scene, "sandbox");
    ASSERT_EQ(r.steps.size(), 10u);
    EXPECT_EQ(r.steps[9].until_control, "MainCamera/gameOver/Menu");
    EXPECT_TRUE(r.steps[0].until_control.empty());
    // Two numbers are x and z: [1, 2] becomes (1, 0, 2), and has_y tells this filled-in 0 from a
    // height given in the route.
    EXPECT_EQ(r.steps[0].point, Vec3(1, 0, 2));
    EXPECT_FALSE(r.steps[0].has_y);
    EXPECT_TRUE(r.steps[1].has_y);
    EXPECT_FLOAT_EQ(r.steps[1].radius, 0.2f);
    EXPECT_EQ(r.steps[4].key, Key::E);
    // A scene may be named or given by index; the index is kept as text.
    EXPECT_EQ(r.steps[8].target, "2");
    // A named waypoint shows its name and step number, an unnamed one its number alone, and other
    // steps add their kind. Failure messages are built on these labels.
    EXPECT_EQ(step_label(r, 0), "waypoint \"door\" (step 0)");
    EXPECT_EQ(step_label(r, 1), "waypoint 1");
    EXPECT_EQ(step_label(r, 2), "step 2 (look)");
}

TEST(RouteFile, BadRoutesNameTheFileTheStepAndTheProblem) {
    // Syntax errors carry line and column, while errors of meaning carry the step. In the nesting
    // case ten characters come before the first bracket and the outer object is already one level,
    // so the 128th bracket, at column 138, is the first to reach level 129. The number 1e39 is
    // valid JSON but too large for a float, and 18446744073709551615 is the largest unsigned
    // 64-bit value, so a careless conversion could turn it into -1.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"steps": [}")", "r.json:1:12: malformed JSON"},
        {R"({"steps": [{"wait": 1e999}]})", "r.json:1:21: the number 1e999 is too large for any value"},
        {R"({"steps": )" + std::string(200, '[') + std::string(200, ']') + "}", "r.json:1:138: nested more than 128"},
        {R"({"steps": [{"go": [1e39, 2]}]})", "r.json: step 0: \"go\" must be [x, z] or [x, y, z], each within ±1e+06"},
        {R"({"steps": [{"wait": 1e300}]})", "r.json: step 0: \"wait\" must be a number from 0 up to 1e+06, not 1e+300"},
        {R"({"steps": [{"hold": "e", "seconds": 2e6}]})", "r.json: step 0: \"seconds\" must be a number above 0 up to"},
        {R"({"scene": 18446744073709551615, "steps": [{"wait": 1}]})",
         "r.json: \"scene\": scene index 18446744073709551615 is outside 0 to 1000000"},
        {R"({"steps": [{"expect_scene": -1}]})", "r.json: step 0: \"expect_scene\": scene index -1 is outside 0 to"},
        {R"([{"go": [1, 2]}])", "r.json: expected an object"},
        {R"({"stpes": []})", "r.json: unknown key \"stpes\""},
        {R"({"steps": []})", "r.json: \"steps\" is empty"},
        {R"({"steps": [{"go": [1, 2]}, {"walk": [1, 2]}]})", "r.json: step 1: needs one of: go, look"},
        {R"({"steps": [{"go": [1, 2], "wait": 1}]})", "r.json: step 0: a step does one thing"},
        {R"({"steps": [{"go": [1]}]})", "r.json: step 0: \"go\" must be [x, z] or [x, y, z]"},
        {R"({"steps": [{"go": [1, 2], "radius": 0}]})", "r.json: step 0: \"radius\" must be a number above 0"},
        {R"({"steps": [{"look": [1, 2]}]})", "r.json: step 0: \"look\" must be [x, y, z]"},
        {R"({"steps": [{"wait": -1}]})", "r.json: step 0: \"wait\" must be a number from 0"},
        {R"({"steps": [{"hold": "e"}]})", "r.json: step 0: \"hold\" needs \"seconds\""},
        {R"({"steps": [{"press": "kk"}]})", "r.json: step 0: unknown key \"kk\" (keys: a, b"},
        {R"({"steps": [{"wait": 1, "radius": 2}]})", "r.json: step 0: unexpected \"radius\" in a wait step"},
        {R"({"steps": [{"control": ""}]})", "r.json: step 0: \"control\" must be a non-empty string"},
    };
    for (const auto& [text, message] : cases) {
        try {
            Route::parse(text, "r.json");
            ADD_FAILURE() << "accepted: " << text;
        } catch (const RouteError& e) {
            // Only the beginning is compared, so a message may go on with further detail, such as
            // the list of known keys.
            EXPECT_TRUE(std::string(e.what()).starts_with(message)) << e.what() << "\n  expected: " << message;
        }
    }
}

TEST(RouteFile, OnlyARegularFileIsRead) {
    // A FIFO would block the start and /dev/zero never ends: both are refused unread.
    TempDir dir;
    const auto fifo = dir / "route.json";
    // Without the FIFO the first path would merely be a missing file, and the test would pass
    // without trying what it is meant to try.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::filesystem::path& file : {fifo, std::filesystem::path("/dev/zero"), dir / "none.json"}) {
        try {
            Route::load(file);
            ADD_FAILURE() << "accepted: " << file;
        } catch (const RouteError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(file.string() + ": ")) << e.what();
        }
    }
}

// ---- The bot in the sandbox scene ----

class SandboxBot : public RunnerTest {
protected:
    // The base set-up runs first so that it cannot overwrite the options chosen here. Clearing the
    // frame count leaves the 60 s as the limit, at most 3000 frames of 0.02 s; a route normally
    // ends the run sooner.
    void SetUp() override {
        RunnerTest::SetUp();
        opts.data = source_dir();
        opts.scene = "sandbox";
        opts.scene_given = true;
        opts.dt = 0.02;
        opts.frames.reset();
        opts.seconds = 60;
    }
    // Must be called before the run, which takes the route from the options.
    void route(const std::string& text) { opts.bot = write("route.json", text); }
};

// From the start (0, -1) across the room, through the doorway into the corridor and up the slope.
// The first wait lets the fade-in end: the flashlight key works from then on.
const char* kWalk = R"({"steps": [
    {"wait": 2.2},
    {"go": [0, 2.5], "name": "room"},
    {"look": [3.95, 1.2, 1], "name": "light switch"},
    {"press": "f"},
    {"go": [0, 6], "name": "corridor"},
    {"go": [0, 10.8], "name": "slope top"},
    {"wait": 0.5},
    {"expect_scene": "sandbox"}]})";

TEST_F(SandboxBot, WalksTheRouteThroughThePlayerBodyAndReportsEachWaypoint) {
    route(kWalk);
    Outcome r = run_captured();
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = trace();

    auto reached = bot_texts(lines, "reached");
    // Only the three "go" steps report "reached"; the waits, the look and the key press do not.
    ASSERT_EQ(reached.size(), 3u);
    EXPECT_TRUE(contains(reached[0], "waypoint \"room\"")) << reached[0];
    EXPECT_TRUE(contains(reached[1], "waypoint \"corridor\"")) << reached[1];
    EXPECT_TRUE(contains(reached[2], "waypoint \"slope top\"")) << reached[2];
    EXPECT_EQ(bot_texts(lines, "scene"), (std::vector<std::string>{"bot: scene loaded: sandbox"}));
    ASSERT_EQ(bot_texts(lines, "done").size(), 1u);
    EXPECT_EQ(lines.back().at("event"), "bot");
    EXPECT_EQ(lines.back().at("status"), "done");

    // Walked, not moved: between reports the body never went faster than the motor allows
    // (6 units a second), and it climbed the slope to its top.
    std::vector<json> stops;
    // Collects the scene report and the three waypoints, four stops in all, each with its time and
    // position.
    for (const auto& l : lines)
        if (l.at("event") == "bot" && (l.at("status") == "reached" || l.at("status") == "scene")) stops.push_back(l);
    ASSERT_EQ(stops.size(), 4u);
    for (std::size_t i = 2; i < stops.size(); ++i) {  // from the room on: no wait between
        const json &a = stops[i - 1].at("position"), &b = stops[i].at("position");
        // Measures across the ground only, leaving out the climb. The straight line is never
        // longer than the path walked, so the speed found here cannot exceed the real one: the 4.8
        // units from corridor to slope top need at least 0.8 s at 6 units a second.
        const double d = std::hypot(b[0].get<double>() - a[0].get<double>(), b[2].get<double>() - a[2].get<double>());
        const double dt = stops[i].at("t").get<double>() - stops[i - 1].at("t").get<double>();
        EXPECT_LE(d / dt, 6.0) << stops[i];
        EXPECT_GT(d / dt, 1.0) << stops[i];  // and it did walk
    }
    // The bot may stop a little short of the point, hence the tolerance; the height below shows
    // that it climbed rather than passed under the slope.
    EXPECT_NEAR(stops.back().at("position")[2].get<double>(), 10.8, 0.6);
    EXPECT_GT(stops.back().at("position")[1].get<double>(), 0.3);

    // The press went through the same input as a player's F: the flashlight switched.
    std::vector<bool> flashlight;
    for (const auto& l : events(lines, "active"))
        if (l.at("object") == "MainCamera/null/flashlight") flashlight.push_back(l.at("active").get<bool>());
    // Exactly one change, to on: a key seen as pressed in two frames would have switched the light
    // back off.
    EXPECT_EQ(flashlight, (std::vector<bool>{true}));

    // Footsteps come from walking.
    int steps = 0;
    for (const auto& l : events(lines, "sound"))
        if (l.at("source") == "Sounds/footsteps") ++steps;
    EXPECT_GE(steps, 4);
}

// Compares the two traces byte by byte, so anything in them that depends on real time or unseeded
// chance breaks this test.
TEST_F(SandboxBot, SameSeedAndFrameTimeRepeatTheRunExactly) {
    route(kWalk);
    opts.seed = 7;
    ASSERT_EQ(run_captured().status, 0);
    std::ifstream a(opts.trace);
    std::stringstream first;
    first << a.rdbuf();
    // The second run gets its own trace file, and the first has already been read into memory.
    opts.trace = dir / "again.jsonl";
    ASSERT_EQ(run_captured().status, 0);
    std::ifstream b(opts.trace);
    std::stringstream second;
    second << b.rdbuf();
    // Two empty traces would be equal too, so the first must hold something.
    EXPECT_FALSE(first.str().empty());
    EXPECT_EQ(first.str(), second.str());
}

// The bot has to notice that it makes no headway instead of pushing at the wall until the run
// ends. The first waypoint is reachable, which shows that the message names the step that failed
// and not simply the first.
TEST_F(SandboxBot, FailingRouteNamesTheWaypointThePositionAndTheTime) {
    // The second waypoint lies behind the room's east wall: the bot walks into it and is stuck.
    route(R"({"steps": [{"go": [0, 1], "name": "room"}, {"go": [9, 1], "name": "behind the wall"},
                        {"go": [0, 6], "name": "never"}]})");
    Outcome r = run_captured();
    EXPECT_EQ(r.status, 3);
    auto lines = trace();
    auto failed = bot_texts(lines, "failed");
    ASSERT_EQ(failed.size(), 1u);
    const std::string& why = failed[0];
    EXPECT_TRUE(contains(why, "route.json: waypoint \"behind the wall\" (step 1): stuck")) << why;
    EXPECT_TRUE(contains(why, "player at (3.")) << why;  // against the wall at x = 4
    EXPECT_TRUE(contains(why, " s")) << why;
    EXPECT_TRUE(contains(r.err, why)) << r.err;  // the log line on stderr
    EXPECT_TRUE(bot_texts(lines, "done").empty());
    EXPECT_LT(lines.back().at("t").get<double>(), 15.0);  // ended early, not at the run's 60 s
}

// The corridor is about 7 units from the start, too far for 1 s at no more than 6 units a second.
// A run that ends with steps left over counts as a failed route, not as a success.
TEST_F(SandboxBot, RouteCutShortByTheRunsLengthFailsAtItsStep) {
    route(R"({"steps": [{"go": [0, 6], "name": "corridor"}]})");
    opts.seconds = 1;
    Outcome r = run_captured();
    EXPECT_EQ(r.status, 3);
    auto failed = bot_texts(trace(), "failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_TRUE(contains(failed[0], "waypoint \"corridor\" (step 0): the run's 1")) << failed[0];
}

// ---- Keys, controls and scenes in a small scene ----

TEST_F(RunnerTest, BotHoldsKeysThroughTheBindingsAndClicksControls) {
    write("scenes/main.json", R"({"objects": [
        {"name": "Probe", "components": [{"type": "InputProbe", "key": "e"}]},
        {"name": "A", "components": [{"type": "Counter"}]},
        {"name": "Play", "components": [{"type": "ScreenControl", "anchor": "top_left", "offset": [100, 50],
           "size": [100, 40], "on_click": {"target": "A", "operation": "bump"}}]}]})");
    // Frames last 0.1 s here, so holding for 0.3 s covers frames 1 to 3 and the single press falls
    // in frame 4. The click then goes down in frame 5 and up in frame 6.
    opts.bot = write("route.json", R"({"steps": [{"hold": "e", "seconds": 0.3}, {"press": "space"},
        {"control": "Play"}, {"expect_scene": "main"}]})");
    opts.frames = 50;
    opts.watch = {"A:Counter.count"};
    Outcome r = run_captured();
    ASSERT_EQ(r.status, 0) << r.err;

    // E held for 0.3 s from frame 1; space presses "Jump" for one frame, as on a keyboard.
    std::vector<int> held, jump;
    for (const auto& s : samples_of("e")) {
        if (s.held) held.push_back(static_cast<int>(s.frame));
        if (s.jump) jump.push_back(static_cast<int>(s.frame));
    }
    EXPECT_EQ(held, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(jump, (std::vector<int>{4}));
    // The click lands in the frame the button comes up over the control.
    EXPECT_EQ(watched(trace(), "A:Counter.count"), (std::vector<std::pair<int, json>>{{1, 0}, {6, 100}}));
    EXPECT_EQ(bot_texts(trace(), "done").size(), 1u);
}

// A walk the game may end early (the game-over screen stops the player): the step is over once
// its control is live, and the route goes on to work it.
TEST_F(RunnerTest, AWalkEndsWhenItsUntilControlComesUp) {
    // The scene has no player, so the far waypoint can never be reached and only the appearing
    // menu can end the step in time. The menu starts inactive, which keeps the control from being
    // live at the outset.
    write("scenes/main.json", R"({"objects": [
        {"name": "A", "components": [{"type": "Counter"}]},
        {"name": "Show", "components": [{"type": "Switcher", "target": "Menu", "on_at": 20}]},
        {"name": "Menu", "active": false, "components": [{"type": "ScreenControl", "anchor": "stretch",
           "on_click": {"target": "A", "operation": "bump"}}]}]})");
    opts.bot = write("route.json", R"({"steps": [
        {"go": [40, 40], "name": "far away", "until_control": "Menu", "timeout": 5},
        {"control": "Menu"}]})");
    // Sixty frames are 6 s, longer than the walk's 5 s timeout, so a missed control would fail at
    // its step and not at the end of the run.
    opts.frames = 60;
    opts.watch = {"A:Counter.count"};
    Outcome r = run_captured();
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = trace();
    auto steps = bot_texts(lines, "step");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0], "bot: waypoint \"far away\" (step 0) cut short: a live control at \"Menu\"");
    // A walk cut short is reported as a step, never as a waypoint reached.
    EXPECT_TRUE(bot_texts(lines, "reached").empty());
    EXPECT_EQ(watched(lines, "A:Counter.count").back().second, 100);
    EXPECT_EQ(bot_texts(lines, "done").size(), 1u);
}

TEST_F(RunnerTest, BotFailsOnAMissingControlAndAnUnloadedScene) {
    // Both timeouts are far shorter than the 50 frames of the run, so it is the step's own limit
    // that ends the route. The messages also tell what was there instead: no player, or the scene
    // that is running.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"steps": [{"control": "Nope", "timeout": 0.3}]})",
         "step 0 (control): no live on-screen control at \"Nope\" for 0.3 s; player not in the scene at t="},
        {R"({"steps": [{"expect_scene": "second", "timeout": 0.2, "name": "credits"}]})",
         "step 0 (expect_scene \"credits\"): scene \"second\" not loaded in 0.2 s (running: \"main\")"},
    };
    for (const auto& [text, message] : cases) {
        opts.bot = write("route.json", text);
        opts.frames = 50;
        Outcome r = run_captured();
        EXPECT_EQ(r.status, 3);
        auto failed = bot_texts(trace(), "failed");
        // Each case runs to the same trace path, so a single failure here also shows that the
        // earlier run's lines are gone.
        ASSERT_EQ(failed.size(), 1u) << text;
        EXPECT_TRUE(contains(failed[0], message)) << failed[0];
    }
}

// A misspelt key is an error and not ignored, since a timeout or radius silently dropped would
// change the walk. The status is 1, apart from the 3 of a route that started and failed.
TEST_F(RunnerTest, BadRouteFileStopsTheRunBeforeTheScene) {
    opts.bot = write("route.json", R"({"steps": [{"go": [1, 2], "wiat": 1}]})");
    Outcome r = run_captured();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(error_line(r.err), "dreadhouse: " + (dir / "route.json").string() +
                                     ": step 0: unexpected \"wiat\" in a go step");
}

// The same route passes or fails by the scene that was started: its own when none is given, and
// otherwise "main", where waiting 0.1 s for "second" runs out.
TEST_F(RunnerTest, RoutesSceneRunsUnlessTheCommandLineNamesOne) {
    opts.bot = write("route.json", R"({"scene": "second", "steps": [{"expect_scene": "second", "timeout": 0.1}]})");
    opts.scene_given = false;
    EXPECT_EQ(run_captured().status, 0);
    opts.scene_given = true;  // "main"
    EXPECT_EQ(run_captured().status, 3);
}

TEST_F(RunnerTest, CommandLineBotRunNeedsNoLengthAndEndsWithTheRoutesStatus) {
    // Runs the real command line in this process and returns its status with what it wrote to
    // stderr. The argument pointers refer into the strings of args, so they are collected only
    // after the list is complete, and args must not change until the call returns.
    auto run_main_with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"dreadhouse", "run", "--data", dir.path().string(), "--prefs", opts.prefs.string(),
                                   "--trace", opts.trace.string()});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        ::testing::internal::CaptureStderr();
        int status = dh::run_main(static_cast<int>(argv.size()), argv.data());
        return std::pair{status, ::testing::internal::GetCapturedStderr()};
    };
    // No --seconds, --frames, --dt or --scene: the route's scene at 0.02 s frames until it ends.
    auto ok = write("ok.json", R"({"scene": "second", "steps": [{"expect_scene": "second"}, {"wait": 0.1}]})");
    auto [status, err] = run_main_with({"--bot", ok.string()});
    ASSERT_EQ(status, 0) << err;
    auto lines = trace();
    EXPECT_EQ(lines.front().at("name"), "second");
    EXPECT_EQ(lines.back().at("status"), "done");
    // The wait of 0.1 s is five frames of 0.02 s; counted from the end of frame 1 it is over at
    // frame 6, which is 0.12 s.
    EXPECT_DOUBLE_EQ(lines.back().at("t").get<double>(), 0.12);  // the wait began in frame 1

    auto bad = write("bad.json", R"({"steps": [{"expect_scene": "second", "timeout": 0.1}]})");
    // The scene on the command line wins, so "second" never comes up and the route fails with 3.
    EXPECT_EQ(run_main_with({"--bot", bad.string(), "--scene", "main"}).first, 3);
    // A route file that does not exist is refused with 2, a status of its own, so a script can
    // tell a wrong call from a failed walk.
    EXPECT_EQ(run_main_with({"--bot", (dir / "missing.json").string()}).first, 2);
}

}  // namespace
}  // namespace dh::test
