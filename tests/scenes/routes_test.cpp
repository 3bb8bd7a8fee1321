// The bot's routes of scenes/routes, played headless at the fixed frame time as a player plays
// them: the main route from the menu through the house and the credits back to the menu, the
// house's stairway to game over, and the phone-VR descent (scene 5) to game over and back to the
// menu. Every route on 20 seeds runs under the "routes" label (docs/automation.md).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/app/runner.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

using nlohmann::json;

/// A headless bot run of a route of scenes/routes at the fixed frame time, with a fresh store
/// and a trace under dir.
RunOptions route_run(const TempDir& dir, const std::string& route, std::uint32_t seed = 1) {
    RunOptions o;
    o.data = source_dir();
    o.bot = route.ends_with(".json") && route.find('/') != std::string::npos ? std::filesystem::path(route)
                                                                              : source_dir() / "scenes/routes" / route;
    o.dt = 0.02;
    o.seed = seed;
    o.prefs = dir / "prefs.json";
    o.trace = dir / "trace.jsonl";
    return o;
}

std::vector<json> trace_lines(const RunOptions& o) {
    std::vector<json> out;
    std::ifstream in(o.trace);
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
}

/// The bot's reports: the scenes it saw, the waypoints it reached, how the route ended.
struct BotReport {
    std::vector<std::string> scenes, reached;
    std::string end, failure;
};

BotReport bot_report(const std::vector<json>& lines) {
    BotReport r;
    for (const json& l : lines) {
        if (l["event"] != "bot") continue;
        if (l["status"] == "scene") r.scenes.push_back(l["scene"]);
        if (l["status"] == "reached") r.reached.push_back(l.value("name", ""));
        if (l["status"] == "done" || l["status"] == "failed") r.end = l["status"];
        if (l["status"] == "failed") r.failure = l["text"];
    }
    return r;
}

// The main route plays the game as a player would, through the menu's controls and the real
// doors and triggers of the house: it ends only if every step of the story opened the way to the
// next (the chain opens the hall door, the first visit to the final door brings the key, the key
// opens the final door), the spiders load the normal mode's credits and the credits go back to
// the menu.
class MainRoute : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(MainRoute, FromTheMenuThroughTheHouseInTheStorysOrderAndTheCreditsBackToTheMenu) {
    TempDir dir;
    RunOptions o = route_run(dir, "main.json", GetParam());
    ASSERT_EQ(run(o), 0);
    const std::vector<json> lines = trace_lines(o);
    const BotReport r = bot_report(lines);
    EXPECT_EQ(r.end, "done") << r.failure;
    EXPECT_EQ(r.scenes, (std::vector<std::string>{"menu", "MainBHouseWorking2", "credits_normal", "menu"}));

    // The hand-over offers the rewarded video and the callerads volumes on the way raise the
    // interstitial; the bot closes or skips each with a click.
    int videos = 0, shown = 0, ended = 0, bot_closed = 0;
    for (const json& l : lines) {
        if (l["event"] == "ads" && l["call"] == "video.show") ++videos;
        if (l["event"] == "ads" && (l["call"] == "video.show" || (l["call"] == "interstitial.show" && l["loaded"] == true)))
            ++shown;
        if (l["event"] == "ads" && (l["call"] == "interstitial.close" || l["call"] == "video.result")) ++ended;
        if (l["event"] == "bot" && l["status"] == "ad" && l["text"].get<std::string>().starts_with("bot: closed"))
            ++bot_closed;
    }
    EXPECT_EQ(videos, 1);
    EXPECT_GE(shown, 2);
    EXPECT_EQ(ended, shown) << "a full-screen ad was left on screen";
    EXPECT_EQ(bot_closed, ended) << "the bot reports every ad it closed";

    // The story's places, in order (the route has further waypoints between them).
    const std::vector<std::string> story = {"forest path",          "near the house",        "hall",
                                            "chain room",           "final door, locked",    "television room",
                                            "first music-box room", "second music-box room", "crying baby's room",
                                            "the key",              "final door, open",      "the house is over",
                                            "the spiders"};
    auto at = r.reached.begin();
    for (const auto& place : story) {
        at = std::find(at, r.reached.end(), place);
        ASSERT_NE(at, r.reached.end()) << "not reached in order: " << place;
    }
    // The story's keys as the triggers left them: the room chain ran, the front door was used,
    // the key was taken, the spiders came and the house was closed (breathing down to 0.1).
    json prefs = json::parse(std::ifstream(o.prefs));
    EXPECT_EQ(prefs["ints"]["door_room"], 1);
    EXPECT_EQ(prefs["ints"]["doorone"], 1);
    EXPECT_EQ(prefs["ints"]["llave"], 1);
    EXPECT_EQ(prefs["ints"]["spiders"], 1);
    EXPECT_NEAR(prefs["floats"]["breather_sound"].get<double>(), 0.1, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Seeds, MainRoute, ::testing::Values(1u, 7u, 23u));

// The house's one road to game over: the stair hall's scare puts the player at the head of the
// stairs, the descent ends the game on the segment Level drew for its last scare, and the
// game-over screen's control (its text says so) goes back to the menu.
TEST(HouseStairs, TheDescentEndsTheGameOnTheDrawnSegmentAndTheScreenGoesBackToTheMenu) {
    TempDir dir;
    RunOptions o = route_run(dir, "house_stairs.json");
    o.watch = {"Main:MainGame.debugGameState", "House/StairHall/Events/Level:Level.currentStage",
               "House/StairHall/Events/Level:Level.scareStage"};
    ASSERT_EQ(run(o), 0);
    const std::vector<json> lines = trace_lines(o);
    const BotReport r = bot_report(lines);
    EXPECT_EQ(r.end, "done") << r.failure;
    EXPECT_EQ(r.scenes, (std::vector<std::string>{"MainBHouseWorking2", "menu"}));
    int stage = 0, stage_at_game_over = -1, scare_stage = -1;
    double game_over_at = -1, menu_control_at = -1;
    for (const json& l : lines) {
        if (l["event"] == "control" && l.value("object", "") == "MainCamera/gameOver/Menu" && l.value("action", "") == "click")
            menu_control_at = l["t"];
        if (l["event"] != "watch" || l["value"].is_null()) continue;  // null: the menu has no stairway
        if (l["watch"] == "House/StairHall/Events/Level:Level.currentStage") stage = l["value"];
        if (l["watch"] == "House/StairHall/Events/Level:Level.scareStage") scare_stage = l["value"];
        if (l["watch"] == "Main:MainGame.debugGameState" && l["value"] == "GAME_OVER" && game_over_at < 0) {
            stage_at_game_over = stage;
            game_over_at = l["t"];
        }
    }
    // Level draws the last scare's segment from the second half of the ten.
    EXPECT_EQ(stage_at_game_over, scare_stage);
    EXPECT_GE(scare_stage, 5);
    EXPECT_LE(scare_stage, 9);
    ASSERT_GT(game_over_at, 0) << "no game over";
    EXPECT_GT(menu_control_at, game_over_at) << "the way back to the menu came with the game-over screen";
    // Game over ended play: the walk still ahead was cut short, and two seconds on the player
    // stands where the game-over screen found them (MainGameTest holds the keys down through it).
    json cut_at, after;
    for (const json& l : lines) {
        if (l["event"] != "bot" || !l.contains("position")) continue;
        if (cut_at.is_null() && l.value("text", "").find("cut short") != std::string::npos) cut_at = l["position"];
        if (l.value("name", "") == "the game-over screen" && l["status"] == "step") after = l["position"];
    }
    ASSERT_FALSE(cut_at.is_null()) << "no walk was cut short";
    ASSERT_FALSE(after.is_null());
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(after[i].get<double>(), cut_at[i].get<double>(), 0.15) << after;
}

// Scene 5 in phone-VR mode: the viewer's button switches the flashlight on, the descent ends in
// the game-over screen on the segment Level drew, and the viewer's button there goes back to the
// menu. The same seed plays the same run again, line for line, across the scene load.
TEST(DescentRoute, EndsInGameOverGoesBackToTheMenuAndRepeatsExactly) {
    TempDir first_dir, again_dir;
    RunOptions o = route_run(first_dir, "descent.json", 7);
    o.watch = {"Main:MainGame.debugGameState", "Stairway:Level.currentStage", "Stairway:Level.scareStage"};
    ASSERT_EQ(run(o), 0);
    const std::vector<json> lines = trace_lines(o);
    const BotReport r = bot_report(lines);
    EXPECT_EQ(r.end, "done") << r.failure;
    EXPECT_EQ(r.scenes, (std::vector<std::string>{"VR Stairway", "menu"}));

    int stage = 0, scare_stage = -1, stage_at_game_over = -1;
    double game_over_at = -1, menu_control_at = -1, flashlight_on_at = -1;
    for (const json& l : lines) {
        if (l["event"] == "active" && l["object"] == "MainCamera/null/flashlight" && l["active"] == true &&
            flashlight_on_at < 0)
            flashlight_on_at = l["t"];
        if (l["event"] == "control" && l.value("object", "") == "MainCamera/gameOver/Menu" && l.value("action", "") == "click")
            menu_control_at = l["t"];
        if (l["event"] != "watch" || l["value"].is_null()) continue;  // null: the menu has no stairway
        if (l["watch"] == "Stairway:Level.currentStage") stage = l["value"];
        if (l["watch"] == "Stairway:Level.scareStage") scare_stage = l["value"];
        if (l["watch"] == "Main:MainGame.debugGameState" && l["value"] == "GAME_OVER") {
            stage_at_game_over = stage;
            game_over_at = l["t"];
        }
    }
    EXPECT_GT(flashlight_on_at, 2.0) << "the viewer's button switched the flashlight on after the fade-in";
    EXPECT_LT(flashlight_on_at, 3.0);
    ASSERT_GT(game_over_at, 0) << "no game over";
    EXPECT_EQ(stage_at_game_over, scare_stage);
    EXPECT_GT(menu_control_at, game_over_at) << "the way back to the menu came with the game-over screen";

    RunOptions again = route_run(again_dir, "descent.json", 7);
    again.watch = o.watch;
    ASSERT_EQ(run(again), 0);
    std::stringstream a, b;
    a << std::ifstream(o.trace).rdbuf();
    b << std::ifstream(again.trace).rdbuf();
    EXPECT_EQ(a.str(), b.str()) << "the same seed played a different run";
}

// A route spans scene loads; a step that fails in a later scene names its waypoint, where the
// player stood and when.
TEST(SceneSpanningRoute, AFailingWaypointInTheSecondSceneNamesItselfThePlayerAndTheTime) {
    TempDir dir;
    const std::filesystem::path file = dir / "into_the_wall.json";
    std::ofstream(file) << R"({"scene": "menu", "steps": [
        {"control": "Canvas/Start"}, {"control": "Canvas/Play Button"}, {"control": "Canvas/Play VR Wide"},
        {"expect_scene": 5, "timeout": 5},
        {"wait": 2.2},
        {"go": [1.2, -20], "name": "behind the hall's end wall", "timeout": 20}]})";
    RunOptions o = route_run(dir, file.string());
    ::testing::internal::CaptureStderr();
    const int status = run(o);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 3) << err;
    const BotReport r = bot_report(trace_lines(o));
    EXPECT_EQ(r.scenes, (std::vector<std::string>{"menu", "VR Stairway"}));
    EXPECT_EQ(r.end, "failed");
    // "...: waypoint "behind the hall's end wall" (step 5): stuck for 4.0 s (target ...); player at (x, y, z) at t=... s"
    EXPECT_NE(r.failure.find("waypoint \"behind the hall's end wall\" (step 5): stuck"), std::string::npos) << r.failure;
    EXPECT_NE(r.failure.find("player at ("), std::string::npos) << r.failure;
    EXPECT_NE(r.failure.find(" at t="), std::string::npos) << r.failure;
    EXPECT_NE(err.find(r.failure), std::string::npos) << "the failure is on stderr too";
}

}  // namespace
}  // namespace dh::test
