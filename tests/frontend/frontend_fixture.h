#pragma once
// A world for the front-end tests: every engine module (headless) with the house ads, a data
// folder whose scene list has small stand-ins for the play scenes (0 menu, 1
// "MainBHouseWorking2", 2 "VR Cardboard", 5 "VR Two"), the trace collected in memory, and
// presses that go down in the next frame and up in the one after.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frontend/GameSettings.h"
#include "platform/ads/house_ads.h"
#include "platform/app/register_all.h"
#include "platform/app/runner.h"
#include "tests/support/presses.h"
#include "tests/support/test_world.h"

namespace dh::test {

/// Runs one of the game's own scenes through the runner at 0.02 s frames with a timeline (and
/// watches), its store and trace under `dir`; returns the run's status and the trace.
inline int run_timeline(const TempDir& dir, const std::string& scene, const nlohmann::json& timeline, double seconds,
                        std::vector<nlohmann::json>& trace, std::vector<std::string> watch = {}) {
    register_all();
    std::ofstream(dir / "input.json") << timeline.dump();
    RunOptions o;
    o.scene = scene;
    o.seconds = seconds;
    o.dt = 0.02;
    o.input = dir / "input.json";
    o.prefs = dir / "prefs.json";
    o.trace = dir / "trace.jsonl";
    o.data = source_dir();
    o.watch = std::move(watch);
    const int status = run(o);
    std::ifstream in(dir / "trace.jsonl");
    for (std::string line; std::getline(in, line);) trace.push_back(nlohmann::json::parse(line));
    return status;
}

class FrontendTest : public ::testing::Test {
public:
    FrontendTest() {
        register_all();
        std::filesystem::create_directories(dir / "scenes");
        std::ofstream(dir / "scenes" / "project.json") << R"({"scenes": [
            {"index": 0, "name": "menu", "file": "menu.json"},
            {"index": 1, "name": "MainBHouseWorking2", "file": "house.json"},
            {"index": 2, "name": "VR Cardboard", "file": "vr.json"},
            {"index": 5, "name": "VR Two", "file": "vr.json"}]})";
        std::ofstream(dir / "scenes" / "menu.json") << R"({"objects": [{"name": "Menu"}]})";
        std::ofstream(dir / "scenes" / "house.json") << R"({"objects": [{"name": "House"}]})";
        std::ofstream(dir / "scenes" / "vr.json") << R"({"objects": [{"name": "Viewer"}]})";
        tw->scenes().set_data_root(dir.path());
        tw->scenes().load_project();
        RunOptions options;
        options.prefs = dir / "prefs.json";  // the settings file goes beside it, not to the user's
        install_modules(tw.world(), options);
        tw->trace().set_listener([this](const nlohmann::json& e) { events.push_back(e); });
        tw->set_input_feed(presses_.feed());
    }

    /// Runs an operation of the first behaviour of `kind` on the object, as a control would.
    void call(const std::string& path, const std::string& kind, const std::string& op) {
        for (const auto& c : tw.object(path).components()) {
            if (c->type().name != kind) continue;
            const OperationInfo* info = c->type().operation(op);
            ASSERT_NE(info, nullptr) << kind << "." << op;
            tw->lifecycle().guard(*c, info->name.data(), [&] { info->call(*c); });
            return;
        }
        FAIL() << path << " has no " << kind;
    }

    HouseAds& ads() { return *tw->subsystem<HouseAds>(); }
    frontend::GameSettings& settings() { return *frontend::find_settings(tw.world()); }
    /// Starts a scene from a document; the trace kept starts after it.
    void load(const nlohmann::json& doc) {
        tw.load(doc.dump());
        events.clear();
    }
    void press(Key k) {
        presses_.key(k);
    }
    bool active(const std::string& path) { return tw.object(path).active_in_scene(); }

    /// The trace events of one kind, in order.
    std::vector<nlohmann::json> of(const std::string& event) const {
        std::vector<nlohmann::json> out;
        for (const auto& e : events)
            if (e["event"] == event) out.push_back(e);
        return out;
    }
    /// The "call" of every "ads" event, in order.
    std::vector<std::string> ad_calls() const {
        std::vector<std::string> out;
        for (const auto& e : of("ads")) out.push_back(e["call"]);
        return out;
    }
    /// The scene loads after the first, as "name#index".
    std::vector<std::string> loads() const {
        std::vector<std::string> out;
        for (const auto& e : of("scene")) out.push_back(e["name"].get<std::string>() + "#" + std::to_string(e["index"].get<int>()));
        return out;
    }
    /// The position of the first event matching `pred`, or -1.
    int index_of(const std::function<bool(const nlohmann::json&)>& pred) const {
        for (std::size_t i = 0; i < events.size(); ++i)
            if (pred(events[i])) return static_cast<int>(i);
        return -1;
    }

    // Declared before the world, which still traces while it is torn down.
    std::vector<nlohmann::json> events;
    TempDir dir;
    TestWorld tw;

private:
    Presses presses_;
};

}  // namespace dh::test
