// The stairway scene through the headless runner: a scripted walk goes down the hall, through the
// stairs scare, and down the segments until the final scare and the game-over screen.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/app/register_all.h"
#include "platform/app/runner.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

using nlohmann::json;

/// Walks to the stairs scare and stops; after the scare has moved the player to the top of the
/// stairs, goes down eight segments. Each leg ends against a wall, so small differences in speed
/// do not add up: forward down the first flight to the landing, left across it, backwards down
/// the second flight, right across the next top landing.
json walk() {
    json events = json::array({{{"t", 2.5}, {"axis", "Vertical"}, {"value", 1}},
                               {{"t", 4.6}, {"axis", "Vertical"}, {"value", 0}}});
    double t = 8.5;
    auto axis = [&](double at, const char* name, int value) {
        events.push_back({{"t", at}, {"axis", name}, {"value", value}});
    };
    for (int segment = 0; segment < 8; ++segment, t += 15) {
        axis(t, "Vertical", 1);
        axis(t + 4.5, "Vertical", 0);
        axis(t + 4.5, "Horizontal", -1);
        axis(t + 7, "Horizontal", 0);
        axis(t + 7, "Vertical", -1);
        axis(t + 12.5, "Vertical", 0);
        axis(t + 12.5, "Horizontal", 1);
        axis(t + 15, "Horizontal", 0);
    }
    return events;
}

TEST(StairwayRun, AScriptedDescentReachesGameOverAfterTheDrawnNumberOfSegments) {
    register_all();
    struct Case {
        std::uint64_t seed;
        int segments;  // the scare stage this seed draws
    };
    for (const Case c : {Case{1, 6}, Case{4, 5}, Case{5, 8}}) {
        SCOPED_TRACE(c.seed);
        TempDir dir;
        RunOptions opts;
        opts.scene = "stairway";
        opts.seed = c.seed;
        opts.dt = 0.02;
        opts.seconds = 135;
        opts.prefs = dir / "prefs.json";
        opts.trace = dir / "trace.jsonl";
        opts.input = dir / "walk.json";
        opts.development = false;
        opts.watch = {"Main:MainGame.debugGameState", "Stairway:Level.mode", "Stairway:Level.scareStage",
                      "Stairway:Level.currentStage"};
        std::ofstream(opts.input) << walk().dump();
        ::testing::internal::CaptureStderr();
        const int status = dh::run(opts);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(status, 0) << err;

        double scare_at = -1, game_over_at = -1, teleport_scare = -1;
        int scare_stage = -1, stage = 0, shocks = 0;
        std::ifstream in(opts.trace);
        for (std::string line; std::getline(in, line);) {
            const json e = json::parse(line);
            if (e["event"] == "sound" && e["source"] == "Sounds/shock") ++shocks;
            if (e["event"] == "sound" && e["source"] == "StairsScare") teleport_scare = e["t"];
            if (e["event"] != "watch") continue;
            if (e["watch"] == "Stairway:Level.scareStage") scare_stage = e["value"];
            if (e["watch"] == "Stairway:Level.currentStage") stage = e["value"];
            if (e["watch"] == "Stairway:Level.mode" && e["value"] == 3) scare_at = e["t"];
            if (e["watch"] == "Main:MainGame.debugGameState" && e["value"] == "GAME_OVER") game_over_at = e["t"];
        }
        EXPECT_EQ(scare_stage, c.segments);
        EXPECT_EQ(stage, c.segments);
        EXPECT_GT(teleport_scare, 0) << "the stairs scare fired in the hall";
        EXPECT_EQ(shocks, 1);
        ASSERT_GT(scare_at, 0);
        ASSERT_GT(game_over_at, 0) << "no game over";
        // The game-over screen follows the final scare once the flash has faded.
        EXPECT_NEAR(game_over_at - scare_at, 1.0, 0.05);
    }
}

}  // namespace
}  // namespace dh::test
