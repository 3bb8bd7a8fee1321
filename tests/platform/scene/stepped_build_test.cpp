// A background load builds its scene a share of a frame at a time: built one object a frame,
// the scene is the one a single-frame build makes (the same objects in the same order, the same
// fields and references), and letting it in runs the same hooks and traces the same events. A
// synchronous load goes the same way while the running scene goes on, and the services prepare
// a staged scene a piece at a time before it is let in.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/scene/scene.h"
#include "platform/scene/subsystem.h"
#include "tests/support/recorder.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

using nlohmann::json;

/// A description of everything built: each object in scene order with its switches,
/// placement and every field of every component.
json describe(const SceneObject& o) {
    json d = {{"name", o.name()}, {"tag", o.tag()}, {"layer", o.layer()}, {"active", o.active_self()}};
    const Vec3 p = o.placement().local_position();
    d["position"] = {p.x, p.y, p.z};
    for (const auto& c : o.components()) {
        json fields = json::object();
        for (const FieldInfo& f : *c->type().fields) fields[std::string(f.name)] = f.write(*c);
        d["components"].push_back({{"type", c->type().name}, {"fields", fields}});
    }
    for (const auto& child : o.children()) d["children"].push_back(describe(*child));
    return d;
}

struct Built {
    json objects = json::array();
    std::vector<json> trace;  // without frame numbers and times
    std::vector<std::string> hooks;
    int frames_to_build = 0;
};

class SteppedBuild : public ::testing::Test {
protected:
    SteppedBuild() {
        register_test_kinds();
        std::filesystem::create_directories(dir / "scenes");
        std::filesystem::create_directories(dir / "assets" / "prefabs");
        std::ofstream(dir / "scenes" / "project.json") << R"({"scenes": [
            {"index": 0, "name": "empty", "file": "empty.json"}, {"index": 1, "name": "big", "file": "big.json"}]})";
        std::ofstream(dir / "scenes" / "empty.json") << R"({"objects": []})";
        std::ofstream(dir / "assets" / "prefabs" / "pair.json") << R"({"objects": [
            {"name": "Left", "components": [{"type": "Recorder", "target": "Right"}]},
            {"name": "Right", "active": false}],
            "components": [{"type": "Recorder", "name": "pair"}]})";
        std::ofstream(dir / "scenes" / "base.json") << R"({"objects": [
            {"name": "Hall", "tag": "Room", "children": [{"name": "Lamp", "components": [{"type": "Recorder", "target": "Cellar"}]}]},
            {"name": "Cellar", "active": false, "components": [{"type": "Recorder"}]}]})";
        // Forty rooms of three objects each, two prefab instances, an addition and an override.
        json rooms = json::array();
        for (int i = 0; i < 40; ++i)
            rooms.push_back({{"name", "Room " + std::to_string(i)}, {"position", {i, 0, 0}},
                             {"components", {{{"type", "Recorder"}, {"target", "Room " + std::to_string((i + 1) % 40) + "/Door"}}}},
                             {"children", {{{"name", "Door"}, {"active", i % 3 != 0}}, {{"name", "Window"}}}}});
        rooms.push_back({{"name", "Pair A"}, {"prefab", "prefabs/pair.json"}});
        rooms.push_back({{"name", "Pair B"}, {"prefab", "prefabs/pair.json"},
                         {"set", {{{"object", "Right"}, {"active", true}}}}});
        json big = {{"base", "base.json"},
                    {"objects", rooms},
                    {"add", {{{"parent", "Hall"}, {"object", {{"name", "Stairs"}, {"components", {{{"type", "Recorder"}}}}}}}}},
                    {"set", {{{"object", "Hall/Lamp"}, {"component", "Recorder"}, {"fields", {{"second", "Pair B/Left"}}}}}}};
        std::ofstream(dir / "scenes" / "big.json") << big.dump();
    }

    /// Loads "big" in the background with at most `objects` objects built a frame (0: all).
    Built load(int objects) {
        TestWorld tw;
        Built out;
        tw->trace().set_listener([&](const json& e) {
            json kept = e;
            kept.erase("frame");
            kept.erase("t");
            out.trace.push_back(kept);
        });
        tw->scenes().set_data_root(dir.path());
        tw->scenes().load_project();
        tw->scenes().load_now(*tw->scenes().entry(0));
        tw->scenes().set_build_budget(4, objects);
        tw.step();
        journal().clear();
        out.trace.clear();
        auto load = tw->scenes().load_async(1);
        load->set_allow_activation(false);
        while (load->progress() < 0.9f && !load->done() && out.frames_to_build < 1000) {
            EXPECT_EQ(tw->scenes().active_name(), "empty");
            tw.step();
            ++out.frames_to_build;
        }
        EXPECT_EQ(load->error(), "");
        EXPECT_TRUE(journal().empty()) << "no hook runs before the scene is let in";
        load->set_allow_activation(true);
        tw.step(2);
        EXPECT_EQ(tw->scenes().active_name(), "big");
        for (const auto& root : tw->scene().roots()) out.objects.push_back(describe(*root));
        out.hooks = journal();
        return out;
    }

    /// Loads "big" with SceneManager::load() and at most `steps` objects a frame (0: all).
    Built load_sync(int steps) {
        TestWorld tw;
        Built out;
        tw->scenes().set_data_root(dir.path());
        tw->scenes().load_project();
        tw->scenes().load_now(*tw->scenes().entry(0));
        tw->scenes().set_build_budget(4, steps);
        tw.step();
        journal().clear();
        tw->scenes().load(1);
        do {
            EXPECT_EQ(tw->scenes().active_name(), "empty");
            EXPECT_TRUE(journal().empty()) << "no hook runs before the scene is let in";
            tw.step();
            ++out.frames_to_build;
        } while (tw->scenes().loading() && out.frames_to_build < 1000);
        EXPECT_EQ(tw->scenes().active_name(), "big");
        for (const auto& root : tw->scene().roots()) out.objects.push_back(describe(*root));
        out.hooks = journal();
        return out;
    }

    TempDir dir;
};

/// A service that prepares a staged scene in `pieces` pieces, asking before each one.
struct Preparer : Subsystem {
    int pieces = 10;
    int done = 0;
    int frames = 0;  // frames in which it prepared something
    std::uint64_t last_frame = ~0ull;
    std::vector<std::string> events;

    bool prepare_scene(World& w, Scene& staged, const std::function<bool()>& pause) override {
        if (done == 0) events.push_back("prepare " + staged.name());
        if (w.time().frame() != last_frame) ++frames, last_frame = w.time().frame();
        while (done < pieces) {
            if (pause()) return false;
            ++done;
        }
        return true;
    }
    void scene_dropped(World&, Scene& staged) override {
        events.push_back("dropped " + staged.name());
        done = 0;
    }
    void scene_loaded(World&, Scene& scene) override {
        events.push_back("loaded " + scene.name() + " after " + std::to_string(done) + " pieces");
    }
};

TEST_F(SteppedBuild, OneObjectAFrameBuildsTheSceneASingleFrameBuilds) {
    const Built whole = load(0);
    const Built stepped = load(1);
    EXPECT_EQ(whole.frames_to_build, 1);
    EXPECT_GT(stepped.frames_to_build, 120);  // one frame per object
    EXPECT_EQ(stepped.objects, whole.objects);
    EXPECT_EQ(stepped.hooks, whole.hooks);
    EXPECT_EQ(stepped.trace, whole.trace);
    EXPECT_FALSE(whole.hooks.empty());
    EXPECT_EQ(whole.objects.size(), 44u);
}

TEST_F(SteppedBuild, ASynchronousLoadBuildsWhileTheRunningSceneGoesOnThenReplacesIt) {
    const Built whole = load_sync(0);
    const Built stepped = load_sync(5);
    EXPECT_EQ(whole.frames_to_build, 1) << "without a step budget the load is done in the frame it was asked in";
    EXPECT_GE(stepped.frames_to_build, 44 / 5);
    EXPECT_EQ(stepped.objects, whole.objects);
    EXPECT_EQ(stepped.hooks, whole.hooks);
    EXPECT_EQ(whole.objects.size(), 44u);
}

TEST_F(SteppedBuild, ServicesPrepareTheStagedSceneAPieceAtATimeBeforeItIsLetIn) {
    TestWorld tw;
    auto owned = std::make_unique<Preparer>();
    Preparer& prep = *owned;
    tw->add_subsystem(std::move(owned));
    tw->scenes().set_data_root(dir.path());
    tw->scenes().load_project();
    tw->scenes().load_now(*tw->scenes().entry(0));
    prep.events.clear();
    tw->scenes().set_build_budget(4, 50);  // the whole build and the first pieces in one frame
    auto held = tw->scenes().load_async(1);
    held->set_allow_activation(false);
    tw.step();
    EXPECT_LT(held->progress(), 0.9f) << "not built until prepared";
    tw.step(3);
    EXPECT_EQ(held->progress(), 0.9f);
    held->set_allow_activation(true);
    tw.step();
    EXPECT_EQ(tw->scenes().active_name(), "big");
    EXPECT_EQ(prep.events, (std::vector<std::string>{"prepare big", "loaded big after 10 pieces"}));

    // Synchronous: a later ask drops the staged scene under way, and a failed load drops its own.
    prep.events.clear();
    prep.done = 0;
    tw->scenes().set_build_budget(4, 3);
    tw->scenes().load(0);
    tw.step();
    tw->scenes().load(1);  // "empty" is staged and part prepared by now
    tw.step(200);
    EXPECT_EQ(tw->scenes().active_name(), "big");
    EXPECT_EQ(prep.events, (std::vector<std::string>{"prepare empty", "dropped empty", "prepare big",
                                                     "loaded big after 10 pieces"}));
    EXPECT_GT(prep.frames, 3) << "three pieces a frame";
}

TEST_F(SteppedBuild, AFaultHalfWayEndsTheLoadNamingTheFileAndKeepsTheScene) {
    json big = json::parse(std::ifstream(dir / "scenes" / "big.json"));
    big["objects"][30]["components"][0]["colour"] = 1;
    std::ofstream(dir / "scenes" / "big.json") << big.dump();
    TestWorld tw;
    tw->scenes().set_data_root(dir.path());
    tw->scenes().load_project();
    tw->scenes().load_now(*tw->scenes().entry(0));
    tw->scenes().set_build_budget(4, 5);
    auto load = tw->scenes().load_async(1);
    tw.step(20);
    EXPECT_TRUE(load->done());
    EXPECT_NE(load->error().find("big.json: /objects/30/components/0: unknown field \"colour\" of Recorder"), std::string::npos)
        << load->error();
    EXPECT_EQ(tw->scenes().active_name(), "empty");
    // The same load asked synchronously: the running scene stays, the one error line is logged.
    const int failures = tw->scenes().failures();
    tw->scenes().load(1);
    tw.step(20);
    EXPECT_FALSE(tw->scenes().loading());
    EXPECT_EQ(tw->scenes().active_name(), "empty");
    EXPECT_EQ(tw->scenes().failures(), failures + 1);
}

TEST_F(SteppedBuild, AWorldThatGoesMidBuildTakesTheHalfBuiltSceneWithIt) {
    std::shared_ptr<SceneLoad> load;
    {
        TestWorld tw;
        tw->scenes().set_data_root(dir.path());
        tw->scenes().load_project();
        tw->scenes().load_now(*tw->scenes().entry(0));
        tw->scenes().set_build_budget(4, 3);
        load = tw->scenes().load_async(1);
        tw.step(5);
        EXPECT_FALSE(load->done());
    }
    EXPECT_TRUE(load->done());
    EXPECT_FALSE(load->error().empty());
}

}  // namespace
}  // namespace dh::test
