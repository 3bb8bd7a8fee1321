#include <fstream>

#include "platform/app/register_all.h"
#include "tests/frontend/frontend_fixture.h"

namespace dh::test {
namespace {

using nlohmann::json;

/// Runs the game's own menu scene through the runner with a timeline; returns the trace.
std::vector<json> run_menu(const TempDir& dir, const json& timeline, double seconds) {
    std::vector<json> lines;
    EXPECT_EQ(run_timeline(dir, "0", timeline, seconds, lines), 0);
    return lines;
}

/// A click of the primary button at a point in screen pixels (top-left origin) of 1280 x 720.
void click(json& timeline, double t, float x, float y) {
    timeline.push_back({{"t", t}, {"pointer", {x, 720 - y}}});
    timeline.push_back({{"t", t}, {"pointer_button", 0}});
    timeline.push_back({{"t", t + 0.05}, {"pointer_button", 0}, {"down", false}});
}

TEST(MenuRun, APlayerClicksStartPlayAndPlayAndGetsIntoTheHouse) {
    TempDir dir;
    json timeline = json::array();
    click(timeline, 0.5, 640, 480);  // Start
    click(timeline, 1.0, 260, 300);  // Play on the main row
    click(timeline, 1.5, 260, 260);  // Play in the choice of mode
    std::vector<json> trace = run_menu(dir, timeline, 7.3);

    std::vector<std::string> clicked, scenes;
    double handed_over = -1, loaded = -1;
    bool video_shown = false;
    for (const auto& e : trace) {
        if (e["event"] == "control" && e["action"] == "click") clicked.push_back(e["object"]);
        if (e["event"] == "scene") scenes.push_back(e["name"].get<std::string>() + "#" + std::to_string(e["index"].get<int>()));
        if (e["event"] == "ads" && e["call"] == "video.show") video_shown = true;
        if (e["event"] == "active" && e["object"] == "Canvas/Loading" && e["active"] == true) handed_over = e["t"];
        if (e["event"] == "scene" && e["index"] == 1) loaded = e["t"];
        if (e["event"] == "log" && e["level"] == "error") ADD_FAILURE() << e.dump();
    }
    EXPECT_EQ(clicked, (std::vector<std::string>{"Canvas/Start", "Canvas/Play Button", "Canvas/Play Normal"}));
    EXPECT_EQ(scenes, (std::vector<std::string>{"menu#0", "MainBHouseWorking2#1"}));
    EXPECT_TRUE(video_shown);
    // Half a second of game time after the hand-over; the video held the clock meanwhile.
    EXPECT_NEAR(loaded - handed_over, 0.5, 0.021);
}

TEST(MenuRun, TheKeyboardOrTheControllerAloneGetsIntoTheHouseWithBackGoingBack) {
    // Confirm, confirm, next, back, confirm, confirm: from the first screen to the mode choice,
    // back to the main row, and into the normal play scene.
    struct Device {
        const char* name;
        std::vector<json> steps;  // one event each, the press of a key or a button
    };
    auto pad = [](int button) { return json{{"pad_button", button}}; };
    auto key = [](const char* k) { return json{{"press", k}}; };
    for (const Device& d : {Device{"keyboard", {key("return"), key("return"), key("down"), key("escape"), key("return"), key("return")}},
                            Device{"controller", {pad(0), pad(0), pad(12), pad(1), pad(0), pad(0)}}}) {
        TempDir dir;
        json timeline = json::array();
        double t = 0.3;
        for (json step : d.steps) {
            step["t"] = t;
            timeline.push_back(step);
            if (step.contains("pad_button")) timeline.push_back({{"t", t + 0.05}, {"pad_button", step["pad_button"]}, {"down", false}});
            t += 0.3;
        }
        std::vector<json> trace = run_menu(dir, timeline, 7.6);
        std::vector<std::string> clicked;
        bool loaded = false;
        for (const auto& e : trace) {
            if (e["event"] == "control" && e["action"] == "click") clicked.push_back(e["object"]);
            if (e["event"] == "scene" && e["index"] == 1) loaded = true;
        }
        EXPECT_EQ(clicked, (std::vector<std::string>{"Canvas/Start", "Canvas/Play Button", "Canvas/Back From Play",
                                                     "Canvas/Play Button", "Canvas/Play Normal"}))
            << d.name;
        EXPECT_TRUE(loaded) << d.name;
    }
}

}  // namespace
}  // namespace dh::test
