// The pause prompt of the normal play scene (scenes/play.json) through the runner: its controls
// work with the keyboard, the controller and the mouse, the settings open from it and come back
// to it, the prompt's own keys stay the game state's, the advertising banner keeps out of the
// pause, and the game-over screen ends the game a minute after it shows.

#include <gtest/gtest.h>

#include <fstream>

#include "core/GameGlobals.h"
#include "core/HUDDisplay.h"
#include "tests/frontend/frontend_fixture.h"

namespace dh::test {
namespace {

using nlohmann::json;

struct PauseRun {
    std::vector<std::string> clicked, states, scenes;
    json settings;
    int status = -1;
};

/// Runs scene 1 with a timeline of key presses (name), controller buttons (number) and clicks
/// ([x, y] in screen pixels from the top left of 1280 x 720), one every 0.3 s from 2.5 s on,
/// when the fade-in is over.
PauseRun run_play(const std::vector<json>& steps, double seconds) {
    TempDir dir;
    json timeline = json::array();
    double t = 2.5;
    for (const json& s : steps) {
        if (s.is_string()) {
            timeline.push_back({{"t", t}, {"press", s}});
        } else if (s.is_number()) {
            timeline.push_back({{"t", t}, {"pad_button", s}});
            timeline.push_back({{"t", t + 0.05}, {"pad_button", s}, {"down", false}});
        } else {
            timeline.push_back({{"t", t}, {"pointer", {s[0], 720 - s[1].get<float>()}}});
            timeline.push_back({{"t", t}, {"pointer_button", 0}});
            timeline.push_back({{"t", t + 0.05}, {"pointer_button", 0}, {"down", false}});
        }
        t += 0.3;
    }
    PauseRun r;
    std::vector<json> trace;
    r.status = run_timeline(dir, "1", timeline, seconds, trace, {"Main:MainGame.debugGameState"});
    for (const json& e : trace) {
        if (e["event"] == "control" && e["action"] == "click") r.clicked.push_back(e["object"]);
        if (e["event"] == "watch" && e["value"].is_string() && (r.states.empty() || r.states.back() != e["value"]))
            r.states.push_back(e["value"]);
        if (e["event"] == "scene") r.scenes.push_back(e["name"]);
        if (e["event"] == "log" && e["level"] == "error") ADD_FAILURE() << e.dump();
    }
    std::ifstream s(dir / "prefs.settings.json");
    if (s) r.settings = json::parse(s);
    return r;
}

const std::string kPrompt = "Pause/Pause Menu/Prompt/";
const std::string kPanel = "Pause/Pause Menu/Settings Panel/";

TEST(PausePrompt, TheKeyboardOpensTheSettingsComesBackToThePromptAndGoesToTheMenu) {
    // Escape pauses; Down, Return: Settings; Return lowers the master volume (the panel's first
    // control has the focus); Escape: back, with the focus on Settings again, so Return opens
    // it once more; Escape; Down, Down, Return: the main menu.
    PauseRun r = run_play({"escape", "down", "return", "return", "escape", "return", "escape", "down", "down", "return"}, 6.4);
    EXPECT_EQ(r.clicked, (std::vector<std::string>{kPrompt + "Settings", kPanel + "Row 0/Down", kPanel + "Settings Back",
                                                   kPrompt + "Settings", kPanel + "Settings Back", kPrompt + "Menu"}));
    // None of the prompt's keys resumed or quit the game; the menu came.
    EXPECT_EQ(r.states, (std::vector<std::string>{"FADE_IN", "MAIN", "PAUSE"}));
    EXPECT_EQ(r.scenes, (std::vector<std::string>{"MainBHouseWorking2", "menu"}));
    EXPECT_NEAR(r.settings["floats"].value("master_volume", 1.0), 0.9, 1e-6);
}

TEST(PausePrompt, TheControllerWorksThePromptAndEastGoesBack) {
    // Escape pauses; d-pad down twice: Controls; south opens the list; east
    // comes back; d-pad up twice: Resume; south resumes.
    PauseRun r = run_play({"escape", 12, 12, 0, 1, 11, 11, 0}, 5.2);
    EXPECT_EQ(r.clicked, (std::vector<std::string>{kPrompt + "Controls", "Pause/Pause Menu/Controls List/Back", kPrompt + "Resume"}));
    EXPECT_EQ(r.states, (std::vector<std::string>{"FADE_IN", "MAIN", "PAUSE", "MAIN"}));
}

TEST(PausePrompt, AnyOtherKeyResumesAClickOnResumeDoesAndEscapeQuitsAsBefore) {
    // Escape, Space: resumed; Escape, a click on Resume: resumed; Escape, a click beside the
    // controls: resumed (any button); Escape, Escape: the game ends.
    PauseRun r = run_play({"escape", "space", "escape", json{640, 260}, "escape", json{100, 600}, "escape", "escape"}, 6);
    EXPECT_EQ(r.clicked, std::vector<std::string>{kPrompt + "Resume"});
    EXPECT_EQ(r.states, (std::vector<std::string>{"FADE_IN", "MAIN", "PAUSE", "MAIN", "PAUSE", "MAIN", "PAUSE",
                                                  "MAIN", "PAUSE", "END"}));
    EXPECT_EQ(r.status, 0);
}

// The advertising banner keeps out of the pause: hidden while the prompt shows, shown again when
// play resumes, not when the pause ends the game; a pause before its first showing holds that
// showing (game time) and shows nothing on resuming.
TEST(PausePrompt, TheBannerHidesWhilePausedAndComesBackOnResuming) {
    TempDir dir;
    // Escape and Space before the banner first shows (3 s of game time), then twice after it,
    // the second pause ending the game.
    const json timeline = json::array({{{"t", 2.5}, {"press", "escape"}}, {{"t", 2.8}, {"press", "space"}},
                                       {{"t", 4.0}, {"press", "escape"}}, {{"t", 4.3}, {"press", "space"}},
                                       {{"t", 4.6}, {"press", "escape"}}, {{"t", 4.9}, {"press", "escape"}}});
    std::vector<json> trace;
    ASSERT_EQ(run_timeline(dir, "1", timeline, 6, trace, {"Main:MainGame.debugGameState"}), 0);
    // Each showing and hiding of the banner with the game state at the end of its frame.
    std::vector<std::pair<int, std::string>> states, calls;
    for (const json& e : trace) {
        if (e["event"] == "watch" && e["value"].is_string()) states.emplace_back(e["frame"].get<int>(), e["value"]);
        if (e["event"] == "ads" && (e["call"] == "banner.show" || e["call"] == "banner.hide"))
            calls.emplace_back(e["frame"].get<int>(), e["call"]);
    }
    ASSERT_FALSE(states.empty());
    std::vector<std::string> seen;
    for (const auto& [frame, call] : calls) {
        std::string state;
        for (const auto& [f, s] : states)
            if (f <= frame) state = s;
        seen.push_back(call + " in " + state);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"banner.show in MAIN", "banner.hide in PAUSE", "banner.show in MAIN",
                                              "banner.hide in PAUSE"}));
    ASSERT_FALSE(calls.empty());
    EXPECT_GE(calls[0].first * 0.02, 3.0 + 0.3 - 0.03) << "the first pause held the first showing by its length";
    EXPECT_EQ(states.back().second, "END");
}

TEST(GameOverScreen, EndsTheGameAMinuteAfterItShows) {
    register_all();
    TestWorld tw(0.05);
    tw->scenes().set_data_root(source_dir());
    tw->scenes().load_project();
    install_modules(tw.world(), RunOptions{});
    tw->scenes().load_now(*tw->scenes().resolve("1"));
    tw.step(50);
    core::GameGlobals::of(tw.world()).hudDisplay->showGameOver = true;
    tw.step();
    ASSERT_TRUE(tw.object("MainCamera/gameOver/Quit Timer").active_in_scene());
    // Its first frame is the one after the screen came up: a minute of game time from there.
    tw.step(1200);
    EXPECT_FALSE(tw->app().quit_requested());
    tw.step();
    EXPECT_TRUE(tw->app().quit_requested());
}

}  // namespace
}  // namespace dh::test
