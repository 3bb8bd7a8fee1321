// The sandbox room through the headless runner, as a scene author runs it: it fades in, play
// begins at 2 s, walking is heard step by step, breathing every 3 s, the flashlight clicks, and
// Escape pauses and then quits.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app/runner.h"
#include "tests/core/core_fixture.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

using nlohmann::json;

class SandboxRun : public ::testing::Test {
protected:
    void SetUp() override {
        opts.scene = "sandbox";
        opts.prefs = dir / "prefs.json";
        opts.trace = dir / "trace.jsonl";
        opts.dt = 0.02;
        opts.seconds = 10;
        opts.watch = {"Main:MainGame.debugGameState"};
        opts.development = false;
    }
    void timeline(const std::string& text) {
        opts.input = dir / "timeline.json";
        std::ofstream(opts.input, std::ios::binary) << text;
    }
    /// Runs the scene and returns its trace.
    std::vector<json> run() {
        ::testing::internal::CaptureStderr();
        const int status = dh::run(opts);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 0) << err;
        std::vector<json> out;
        std::ifstream in(opts.trace);
        for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
        return out;
    }
    static std::vector<json> events(const std::vector<json>& trace, const std::string& kind) {
        std::vector<json> out;
        for (const auto& e : trace)
            if (e["event"] == kind) out.push_back(e);
        return out;
    }
    static std::vector<json> sounds_from(const std::vector<json>& trace, const std::string& source) {
        std::vector<json> out;
        for (const auto& e : events(trace, "sound"))
            if (e.value("source", json()).is_string() && e["source"] == source) out.push_back(e);
        return out;
    }
    /// The frame in which the object at `path` last became `active`, or 0.
    static std::uint64_t switched(const std::vector<json>& trace, const std::string& path, bool active) {
        std::uint64_t frame = 0;
        for (const auto& e : events(trace, "active"))
            if (e["object"] == path && e["active"] == active) frame = e["frame"];
        return frame;
    }

    TempDir dir;
    RunOptions opts;
};

TEST_F(SandboxRun, FadesInPlaysIsHeardAndQuitsFromThePausePrompt) {
    // Walk from 2.5 s to 4 s, switch the flashlight on and off, pause at 6 s, quit at 6.5 s.
    timeline(R"([
        {"t": 2.5, "axis": "Vertical", "value": 1}, {"t": 4.0, "axis": "Vertical", "value": 0},
        {"t": 5.0, "press": "f"}, {"t": 5.5, "press": "f"},
        {"t": 6.0, "press": "escape"}, {"t": 6.5, "press": "escape"}])");
    const std::vector<json> trace = run();
    ASSERT_FALSE(trace.empty());
    for (const auto& e : events(trace, "log")) {
        const std::string text = e["text"];
        EXPECT_EQ(text.find("missing reference"), std::string::npos) << text;
        EXPECT_NE(e["level"], "error") << text;
    }

    // The state machine: the fade-in from frame 1, play after a 1 s hold and a 1 s fade.
    const std::uint64_t play = 1 + 2 * static_cast<std::uint64_t>(frames_to_fall(1, 1, 0.02f, 0, true));
    std::vector<std::pair<std::uint64_t, std::string>> states;
    for (const auto& e : events(trace, "watch")) states.emplace_back(e["frame"], e["value"]);
    const std::vector<std::pair<std::uint64_t, std::string>> expected_states = {
        {1, "FADE_IN"}, {play, "MAIN"}, {300, "PAUSE"}, {325, "END"}};
    EXPECT_EQ(states, expected_states);
    EXPECT_EQ(play, 103u);  // about 2 s in
    // MainGame runs ahead of the HUD: the fade screen goes in the frame play begins.
    EXPECT_EQ(switched(trace, "MainCamera/fadeScreen", false), play);

    // Footsteps while walking: the first at once, then every 0.56 s, the feet alternating.
    const auto steps = sounds_from(trace, "Sounds/footsteps");
    ASSERT_GE(steps.size(), 3u);
    EXPECT_GE(steps.front()["frame"].get<std::uint64_t>(), 126u);
    EXPECT_LE(steps.front()["frame"].get<std::uint64_t>(), 128u);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string clip = steps[i]["clip"];
        const bool first_pair = clip.find("footstep_wood_1") != std::string::npos ||
                                clip.find("footstep_wood_2") != std::string::npos;
        EXPECT_EQ(first_pair, i % 2 == 1) << "step " << i << ": " << clip;
        EXPECT_LE(steps[i]["frame"].get<std::uint64_t>(), 215u);  // silent once the walk has stopped
        if (i > 0) {
            EXPECT_EQ(steps[i]["frame"].get<std::uint64_t>() - steps[i - 1]["frame"].get<std::uint64_t>(), 28u);
        }
    }

    // Breathing 1 s after the first frame, then every 3 s, at the volume the first frame stored.
    const auto breaths = sounds_from(trace, "Sounds/breath");
    ASSERT_EQ(breaths.size(), 2u);  // the one due at 7.02 s of game time is after the quit
    EXPECT_EQ(breaths[0]["frame"], 51);
    EXPECT_EQ(breaths[1]["frame"], 201);
    for (const auto& b : breaths) EXPECT_EQ(b["volume"], 0.1);

    // The music starts once its 4 s are over, at volume 0.
    const auto music = sounds_from(trace, "Sounds/music");
    ASSERT_EQ(music.size(), 1u);
    EXPECT_EQ(music[0]["frame"], frames_to_fall(4, 1, 0.02f, 0, false));
    EXPECT_EQ(music[0]["volume"], 0.0);

    // F: the "on" click, then the "off" click.
    const auto clicks = sounds_from(trace, "Sounds/flashlight");
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0]["frame"], 250);
    EXPECT_NE(clicks[0]["clip"].get<std::string>().find("flashlight_on"), std::string::npos);
    EXPECT_EQ(clicks[1]["frame"], 275);
    EXPECT_NE(clicks[1]["clip"].get<std::string>().find("flashlight_off"), std::string::npos);
    EXPECT_EQ(switched(trace, "MainCamera/null/flashlight", true), 250u);
    EXPECT_EQ(switched(trace, "MainCamera/null/flashlight", false), 275u);

    // Escape: the player stops at once, the prompt shows from the next frame; Escape again covers
    // the screen and the run quits in the frame after.
    EXPECT_EQ(switched(trace, "Player", false), 300u);
    EXPECT_EQ(switched(trace, "MainCamera/exitGame", true), 301u);
    EXPECT_EQ(switched(trace, "MainCamera/exitGame", false), 325u);
    EXPECT_EQ(switched(trace, "MainCamera/fadeScreen", true), 325u);
    const auto quit = events(trace, "quit");
    ASSERT_EQ(quit.size(), 1u);
    EXPECT_EQ(quit[0]["frame"], 326);
    for (const auto& s : events(trace, "sound")) EXPECT_LT(s["frame"].get<std::uint64_t>(), 300u) << s.dump();
}

}  // namespace
}  // namespace dh::test
