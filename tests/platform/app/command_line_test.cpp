/*
 * Checks the command line from its arguments to its exit status and printed text. Most tests hand
 * a list of options to run_main inside the test process and look at the status, the captured
 * streams and what the fixture recorded. The last one starts the built binary through a shell
 * instead, so it sees the exit status of a real process. The tests in between cover per-scene
 * statistics and a table of refused options.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "tests/platform/app/run_fixture.h"

namespace dh::test {
namespace {

using nlohmann::json;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CommandLine : public RunnerTest {
protected:
    /// Runs run_main on "dreadhouse run" plus `args`, with the data and preference folders
    /// pointed into the test's own folder.
    Outcome run_main_with(std::vector<std::string> args) {
        // The program name, the subcommand and the folders go in front, so a test's own options
        // follow them. `args` is a copy, which leaves the caller's list unchanged.
        args.insert(args.begin(), {"dreadhouse", "run", "--data", dir.path().string(), "--prefs", opts.prefs.string()});
        std::vector<char*> argv;
        // The pointers lead into the strings' own buffers, so this loop must come after the insert
        // and take each string by reference; `args` must then stay unchanged until run_main
        // returns.
        for (auto& a : args) argv.push_back(a.data());
        // argv ends with a null pointer that the count passed to run_main leaves out.
        argv.push_back(nullptr);
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        int status = dh::run_main(static_cast<int>(args.size()), argv.data());
        // Both captures have to be collected before the next run, because gtest allows one capture
        // per stream at a time.
        std::string out = ::testing::internal::GetCapturedStdout();
        return {status, ::testing::internal::GetCapturedStderr(), out};
    }
};

TEST_F(CommandLine, EveryRunOptionReachesTheRun) {
    write("scenes/main.json", R"({"objects": [
        {"name": "A", "components": [{"type": "Counter"}, {"type": "InputProbe"}, {"type": "Dice"}]}]})");
    timeline(R"([{"frame": 2, "call": "A:Counter.bump"}, {"t": 0.75, "key": "f"}])");
    Outcome r = run_main_with({"--scene", "0", "--frames", "4", "--dt", "0.25", "--seed", "3", "--input",
                               opts.input.string(), "--trace", opts.trace.string(), "--watch", "A:Counter.count",
                               "--watch", "Ghost:Counter.count", "--log", (dir / "run.log").string(), "--stats"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = trace();
    EXPECT_EQ(samples_of("f").size(), 4u);
    // The bump in frame 2 takes the count from 0 to 100. Frames 3 and 4 change nothing and add no
    // entry.
    EXPECT_EQ(watched(lines, "A:Counter.count"), (std::vector<std::pair<int, json>>{{1, 0}, {2, 100}}));
    // No object named Ghost is in the scene, yet the watch gives one entry over the four frames
    // and the run still ends with 0.
    EXPECT_EQ(watched(lines, "Ghost:Counter.count").size(), 1u);
    EXPECT_TRUE(samples_of("f").at(2).down);  // 0.75 s at --dt 0.25
    EXPECT_TRUE(std::filesystem::exists(dir / "run.log"));
    EXPECT_TRUE(contains(r.out, "frames 4,")) << r.out;

    // This has to be a copy, since the shared list is cleared before the second run fills it
    // again.
    std::vector<double> first = rolls();
    rolls().clear();
    // The scene is chosen by name here and by index above, and the run lasts one frame instead of
    // four. Equal rolls therefore depend on the seed, not on the run's length.
    ASSERT_EQ(run_main_with({"--scene", "main", "--frames", "1", "--seed", "3"}).status, 0);
    EXPECT_EQ(rolls(), first);
}

/// Loads the second scene in frame 3.
struct Hopper : Behaviour {
    void on_frame() override {
        // The frame that asks for the load still counts for the first scene: 3 frames there and 7
        // in the second make up the 10.
        if (time().frame() == 3) scenes().load(1);
    }
};

TEST_F(CommandLine, StatsGiveEachSceneOfTheRunItsOwnFrameTimes) {
    // The kind must be registered before the run, because the scene file names it.
    ComponentRegistry::instance().add<Hopper>("Hopper");
    write("scenes/main.json", R"({"objects": [{"name": "A", "components": [{"type": "Hopper"}]}]})");
    Outcome r = run_main_with({"--scene", "main", "--frames", "10", "--dt", "0.02", "--stats"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "frames 10, frame time median")) << r.out;
    EXPECT_TRUE(contains(r.out, "scene \"main\": frames 3, frame time median")) << r.out;
    EXPECT_TRUE(contains(r.out, "scene \"second\": frames 7, frame time median")) << r.out;

    // One scene all along: the run's line says it all.
    r = run_main_with({"--scene", "second", "--frames", "4", "--dt", "0.02", "--stats"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "frames 4,")) << r.out;
    EXPECT_FALSE(contains(r.out, "scene \"")) << r.out;
}

TEST_F(CommandLine, BadOptionsEndWithStatusTwoAndSayWhy) {
    struct Case {
        std::vector<std::string> args;
        std::string expect;
    };
    // Each row pairs options with a fragment of the message they must cause. 18446744073709551617
    // is 2^64 + 1, which would wrap to 1 in 64 bits. A length of 1e7 seconds and a step of 1e-6
    // are each within range, but together they ask for 1e13 frames.
    for (const Case& c : std::vector<Case>{
             {{"--scene", "main"}, "give --seconds or --frames"},
             {{"--frames", "2", "--seconds", "1"}, "--seconds excludes --frames"},
             {{"--frames", "2", "--bogus"}, "--bogus"},
             {{"--frames", "many"}, "--frames"},
             {{"--frames", "2", "--dt", "0"}, "\"0\" is not a positive number of seconds"},
             {{"--frames", "2", "--dt", "-0.5"}, "\"-0.5\" is not a positive number of seconds"},
             {{"--seconds", "-1"}, "\"-1\" is not a non-negative number of seconds"},
             {{"--frames", "2", "--input", (dir / "missing.json").string()}, "missing.json"},
             // What a run cannot honour: a frame too short to advance the clock, counts and
             // lengths that wrap or never end, sizes no screen or texture has.
             {{"--frames", "2", "--dt", "1e-10"}, "outside 1e-06 to 10"},
             {{"--frames", "2", "--dt", "1e30"}, "outside 1e-06 to 10"},
             {{"--frames", "2", "--dt", "nan"}, "is not a positive number of seconds"},
             {{"--frames", "-1"}, "\"-1\" is not a frame count"},
             {{"--frames", "18446744073709551617"}, "is not a frame count"},
             {{"--frames", "1e3"}, "is not a frame count"},
             {{"--seconds", "1e300"}, "outside 0 to 1e+07"},
             {{"--seconds", "1e7", "--dt", "1e-6"}, "more than"},
             {{"--frames", "1", "--size", "10x10junk"}, "is not a size WxH"},
             {{"--frames", "1", "--size", "0x10"}, "from 1 to 16384"},
             {{"--frames", "1", "--size", "100000x100000"}, "from 1 to 16384"},
             {{"--frames", "1", "--size", "99999999999x1"}, "is not a size WxH"},
             {{"--frames", "1", "--size", "-5x10"}, "is not a size WxH"},
         }) {
        Outcome r = run_main_with(c.args);
        // The joined options label a failure, as the rows have no names of their own.
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_TRUE(contains(r.err, c.expect)) << shown << "\nmissing \"" << c.expect << "\" in: " << r.err;
    }
}

/// The game binary beside the test programs' folder, or empty.
std::filesystem::path game_binary() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a readable /proc/self/exe the result is empty and the caller skips its test; the
    // error code keeps the lookup from throwing.
    if (ec) return {};
    // Going up twice drops the file name and then its folder: /b/tests/prog leads to
    // /b/dreadhouse.
    std::filesystem::path bin = self.parent_path().parent_path() / "dreadhouse";
    return std::filesystem::exists(bin, ec) ? bin : std::filesystem::path{};
}

TEST_F(CommandLine, GameBinaryReportsABadSceneOnStderrWithStatusOne) {
    std::filesystem::path bin = game_binary();
    if (bin.empty()) GTEST_SKIP() << "dreadhouse binary not built";
    write("scenes/main.json", R"({"objects": [{"name": "A", "components": [{"type": "NoSuchKind"}]}]})");
    write("scenes/second.json", R"({"objects": [{"name": "B", "children": [{"name": "C"}]}]})");
    auto shell = [&](const std::string& scene) {
        // The single quotes keep a path with spaces in one word. Standard error goes to a file
        // that each call overwrites, so a later call doesn't see earlier messages.
        std::string cmd = "'" + bin.string() + "' run --data '" + dir.path().string() + "' --prefs '" +
                          opts.prefs.string() + "' --scene " + scene + " --frames 2 >/dev/null 2>'" +
                          (dir / "err.txt").string() + "'";
        int raw = std::system(cmd.c_str());
        std::ifstream in(dir / "err.txt");
        std::stringstream err;
        err << in.rdbuf();
        // std::system returns a wait status, from which the exit code has to be unpacked. The -1
        // can't be mistaken for an exit code, as those run from 0 to 255.
        return std::pair{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, err.str()};
    };
    auto [status, err] = shell("main");
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(contains(err, "dreadhouse: " + (dir / "scenes/main.json").string() +
                                  ": /objects/0/components/0/type: unknown component kind \"NoSuchKind\""))
        << err;
    // The broken main.json is still in the folder, so this also shows that it does not stop a run
    // of another scene.
    EXPECT_EQ(shell("second").first, 0);
}

}  // namespace
}  // namespace dh::test
