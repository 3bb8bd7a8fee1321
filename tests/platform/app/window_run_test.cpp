#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/app/runner.h"

namespace dh::test {
namespace {

// A window loop that opens no window: it reports `g_no_window` (null: a window opened) at the
// size it was asked for.
const char* g_no_window = nullptr;
int g_width = 0, g_height = 0;
int stand_in_window(int width, int height, const WindowedRun& run) {
    g_width = width;
    g_height = height;
    return run(g_no_window);
}

std::optional<RunOptions> g_seen;
// The 5 is an arbitrary result; getting it back from run_in_window shows that the run's return
// value comes through the window loop.
int record_run(const RunOptions& o) {
    g_seen = o;
    return 5;
}

TEST(WindowRun, AWindowRunDrawsAndAMissingWindowRunsHeadlessForTenSecondsAndSaysWhy) {
    RunOptions o;
    o.scene = "sandbox";
    o.width = 640;
    o.height = 400;

    g_no_window = nullptr;
    g_seen.reset();
    EXPECT_EQ(run_in_window(&stand_in_window, o, &record_run), 5);
    EXPECT_EQ(g_width, 640);
    EXPECT_EQ(g_height, 400);
    ASSERT_TRUE(g_seen);
    EXPECT_FALSE(g_seen->headless);
    EXPECT_TRUE(g_seen->render);
    EXPECT_FALSE(g_seen->seconds);
    EXPECT_EQ(g_seen->scene, "sandbox");

    g_no_window = "no display: SDL reached none";
    g_seen.reset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_in_window(&stand_in_window, o, &record_run), 5);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(g_seen);
    EXPECT_TRUE(g_seen->headless);
    EXPECT_FALSE(g_seen->render);
    // An unset optional reads as 0 here, so it fails the comparison.
    EXPECT_EQ(g_seen->seconds.value_or(0), 10);
    EXPECT_EQ(g_seen->dt.value_or(0), 1.0 / 60.0);
    EXPECT_EQ(g_seen->scene, "sandbox");
    EXPECT_EQ(said, "dreadhouse: no window (no display: SDL reached none); running the scene headless for 10 seconds\n");
}

}  // namespace
}  // namespace dh::test
