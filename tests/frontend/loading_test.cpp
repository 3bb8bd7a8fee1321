/*
 * Checks how the front end hands over from a menu to a play scene, with the loading screen, the
 * pulsing text and the rewarded video around it. A test builds a scene from JSON, calls an
 * operation by name, steps the world and reads the event trace, where the order of entries shows
 * the order of the work. Timing is counted in steps of 0.02 s of game time, so an extra step
 * before an assertion can change its result. The later tests follow background loads, which are
 * held until something allows them to activate.
 */
#include "frontend/SceneLoader.h"
#include "frontend/async_loadscene_b.h"
#include "frontend/loading_pulse.h"
#include "platform/render/ui/text_element.h"
#include "tests/frontend/frontend_fixture.h"

namespace dh::test {
namespace {

using nlohmann::json;

/// The menu's loader on "Canvas" with its loading screen and text; `loading` may be left empty.
json loader_scene(bool with_loading = true, bool pulsing = false) {
    // The loading screen starts inactive so that switching it on leaves an "active" event, which
    // tests can place against the ad calls.
    json doc = json::parse(R"({"objects": [
        {"name": "Canvas", "components": [
            {"type": "SceneLoader", "scene": 1, "loadingText": "Loading/Text", "loading": "Loading"}]},
        {"name": "Loading", "active": false, "children": [
            {"name": "Text", "components": [{"type": "TextElement", "color": [0.9, 0.8, 0.7, 1]}]}]}]})");
    json& loader = doc["objects"][0]["components"][0];
    if (!with_loading) loader["loading"] = nullptr;
    // Setting the flag in the scene data makes the text pulse from the start, without calling a
    // hand-over.
    loader["loadScene"] = pulsing;
    return doc;
}

class Loading : public FrontendTest {
protected:
    // With no video ready the hand-over runs straight on; the video test turns this on for its own
    // cases.
    Loading() { ads().settings().video_ready = false; }
    frontend::SceneLoader& loader() { return tw.get<frontend::SceneLoader>("Canvas"); }
    TextElement& text() { return tw.get<TextElement>("Loading/Text"); }
    // Gives the position in the trace of the first matching event, negative if there is none. An
    // empty key matches on the event name alone. A key that is given must exist in each event
    // compared, because operator[] on a const json does not add a missing one.
    int first(const std::string& event, const std::string& key = "", const json& value = nullptr) {
        return index_of([&](const json& e) { return e["event"] == event && (key.empty() || e[key] == value); });
    }
};

TEST_F(Loading, HandOversLoadTheirSceneHalfASecondLaterWithTheVideoAskedForBeforeOrAfter) {
    struct Case {
        const char* op;
        const char* scene;
        bool video_first;
    };
    for (const Case& c : {Case{"scene_one", "MainBHouseWorking2#1", false}, Case{"scene_two", "VR Cardboard#2", true},
                          Case{"scene_three", "VR Two#5", true}}) {
        load(loader_scene());
        tw.step();
        // Loading and the first step leave events of their own; without this, first() could find
        // one of those.
        events.clear();
        call("Canvas", "SceneLoader", c.op);
        EXPECT_TRUE(loader().loadScene) << c.op;
        EXPECT_EQ(text().text(), "Cargando... Loading...") << c.op;
        const int shown = first("active", "object", "Loading");
        const int asked = first("ads", "call", "video.is_ready");
        // Both positions must be found before they are compared, since a negative one would count
        // as coming earlier.
        ASSERT_GE(shown, 0) << c.op;
        ASSERT_GE(asked, 0) << c.op;
        EXPECT_EQ(asked < shown, c.video_first) << c.op;
        tw.step(24);  // 0.48 s
        EXPECT_TRUE(loads().empty()) << c.op;
        // The 25th step reaches 25 x 0.02 = 0.5 s, which is when the load is due.
        tw.step();
        EXPECT_EQ(loads(), std::vector<std::string>{c.scene}) << c.op;
    }
}

TEST_F(Loading, AnEmptyLoadingScreenStopsTheHandOverWhereItIsUsed) {
    // scene_one asks for the video last, so neither the load nor the video happens; the others
    // have asked for it by then.
    for (const char* op : {"scene_one", "scene_two", "scene_three"}) {
        load(loader_scene(false));
        events.clear();
        call("Canvas", "SceneLoader", op);
        tw.run_for(1);
        EXPECT_TRUE(loads().empty()) << op;
        EXPECT_EQ(first("ads", "call", "video.is_ready") >= 0, std::string(op) != "scene_one") << op;
        // With a loading screen the flag is set by the time the call returns; here the operation
        // ends before reaching that assignment.
        EXPECT_FALSE(loader().loadScene) << op;
    }
}

TEST_F(Loading, TimeScaleZeroHoldsTheHandOverAndTheTextsAlpha) {
    load(loader_scene());
    tw.step(10);
    call("Canvas", "SceneLoader", "scene_one");
    tw.step(5);
    tw->time().set_scale(0);
    // One step at scale zero comes before the sample, so the alpha compared later was itself taken
    // with the clock stopped.
    tw.step();
    const float alpha = text().color().a;
    tw.step(100);
    EXPECT_TRUE(loads().empty());
    EXPECT_EQ(text().color().a, alpha);
    tw->time().set_scale(1);
    // Five steps counted before the stop and the 101 stopped ones add nothing, so 19 more make 24,
    // one short of the half second.
    tw.step(19);
    EXPECT_TRUE(loads().empty());
    tw.step();
    EXPECT_EQ(loads(), std::vector<std::string>{"MainBHouseWorking2#1"});
}

TEST_F(Loading, TheLoadingTextPulsesWithTheGameClockAndKeepsItsColour) {
    load(loader_scene(true, true));
    // 120 frames cover 2.4 s, more than one whole 2 s pulse, so the wrap back to zero is tested
    // too.
    for (int frame = 1; frame <= 120; ++frame) {
        tw.step();
        const double t = tw->time().time();
        const float want = static_cast<float>(1.0 - std::abs(std::fmod(t, 2.0) - 1.0));
        ASSERT_FLOAT_EQ(text().color().a, want) << "t = " << t;
        // The red of the scene data must survive, which shows that the pulse writes alpha and
        // leaves this channel alone.
        ASSERT_FLOAT_EQ(text().color().r, 0.9f);
    }
    EXPECT_FLOAT_EQ(frontend::loading_alpha(0.5), 0.5f);
    EXPECT_FLOAT_EQ(frontend::loading_alpha(1.0), 1.0f);
    EXPECT_FLOAT_EQ(frontend::loading_alpha(2.0), 0.0f);
    // 3.25 is 1.25 into its period, and 1 - |1.25 - 1| gives 0.75, on the falling half.
    EXPECT_FLOAT_EQ(frontend::loading_alpha(3.25), 0.75f);
}

TEST_F(Loading, TheRewardedVideoHoldsTheHandOverAndItsEndIsLogged) {
    struct Case {
        ShowResult outcome;
        const char* line;
        const char* level;
    };
    for (const Case& c : {Case{ShowResult::Finished, "The ad was successfully shown.", "info"},
                          Case{ShowResult::Skipped, "The ad was skipped before reaching the end.", "info"},
                          Case{ShowResult::Failed, "The ad failed to be shown.", "error"}}) {
        ads().settings().video_ready = true;
        ads().settings().video_outcome = c.outcome;
        ads().settings().video_seconds = 1;
        ads().settings().skip_after = 0.4;
        load(loader_scene());
        events.clear();
        call("Canvas", "SceneLoader", "scene_one");
        const double start = tw->time().time();
        // Long enough for the one second of video and the half-second hand-over after it.
        tw.run_for(3);
        const int logged = first("log", "text", c.line);
        ASSERT_GE(logged, 0) << c.line;
        EXPECT_EQ(events[logged]["level"], c.level);
        ASSERT_EQ(loads(), std::vector<std::string>{"MainBHouseWorking2#1"}) << c.line;
        // The game clock stood while the video showed: the load came 0.5 s of game time later.
        EXPECT_NEAR(of("scene")[0]["t"].get<double>() - start, 0.5, 0.021) << c.line;
    }
    // Not ready: no video, no line, the hand-over goes on.
    ads().settings().video_ready = false;
    load(loader_scene());
    events.clear();
    call("Canvas", "SceneLoader", "scene_two");
    tw.run_for(1);
    // The readiness question is the sole ad call; a "video.show" here would mean the result was
    // ignored.
    EXPECT_EQ(ad_calls(), std::vector<std::string>{"video.is_ready"});
    EXPECT_EQ(of("log").size(), 1u);  // "scene loaded: VR Cardboard"
    // A value outside the three results logs nothing.
    load(loader_scene());
    const std::size_t lines = tw.log_texts().size();
    loader().HandleShowResult(static_cast<ShowResult>(7));
    EXPECT_EQ(tw.log_texts().size(), lines);
}

TEST_F(Loading, StartCorReportsProgressAndLetsTheSceneInAtNineTenths) {
    load(loader_scene());
    call("Canvas", "SceneLoader", "Start_cor");
    ASSERT_TRUE(loader().async);
    // Activation is held from the start, so a finished load cannot enter the scene before the
    // routine allows it.
    EXPECT_FALSE(loader().async->allow_activation());
    EXPECT_TRUE(tw.logged("Progress: 0"));  // already on the first step
    tw.step();
    EXPECT_TRUE(loads().empty());
    // On this step the routine sees 0.9, logs it and allows activation, and the scene comes in
    // within the same step.
    tw.step();
    EXPECT_TRUE(tw.logged("Progress: 0.9"));
    EXPECT_EQ(loads(), std::vector<std::string>{"MainBHouseWorking2#1"});
}

TEST_F(Loading, StartCorTwiceMakesTwoLoadsAndActivateSceneNeedsOne) {
    load(loader_scene());
    call("Canvas", "SceneLoader", "ActivateScene");  // no load yet: nothing
    tw.step(3);
    EXPECT_TRUE(loads().empty());

    call("Canvas", "SceneLoader", "Start_cor");
    // Holding the first load keeps it alive, so the second cannot reuse its address and the
    // comparison below means something.
    std::shared_ptr<SceneLoad> first_load = loader().async;
    call("Canvas", "SceneLoader", "Start_cor");
    EXPECT_NE(loader().async, first_load);
    tw.step(4);
    // Nothing guards against it: each routine lets its own load in.
    EXPECT_EQ(loads(), (std::vector<std::string>{"MainBHouseWorking2#1", "MainBHouseWorking2#1"}));
}

TEST_F(Loading, ActivateSceneLetsAHeldLoadInOnceBuilt) {
    load(loader_scene());
    // The load is made by hand and no routine watches it, so ActivateScene is the one thing that
    // can let it in.
    loader().async = tw->scenes().load_async(2);
    loader().async->set_allow_activation(false);
    tw.step(3);
    EXPECT_TRUE(loads().empty());
    // A held load stops at 0.9 although it is built; the rest comes with activation.
    EXPECT_EQ(loader().async->progress(), 0.9f);
    call("Canvas", "SceneLoader", "ActivateScene");
    tw.step();
    EXPECT_EQ(loads(), std::vector<std::string>{"VR Cardboard#2"});
}

TEST_F(Loading, ALoadLeftBehindEndsCleanlyWithItsWorld) {
    // The worker may still be reading when the world goes: the world waits for it.
    for (int i = 0; i < 20; ++i) {
        // Each pass destroys this world with a load just begun and no step run, so teardown has to
        // deal with the pending work.
        TestWorld other;
        other->scenes().set_data_root(dir.path());
        other->scenes().load_project();
        auto load = other->scenes().load_async(1);
        if (i % 2) load.reset();
    }
    // There is no value to compare: the test passes if all twenty worlds end without a hang or a
    // crash.
    SUCCEED();
}

json space_scene(bool with_text = true) {
    json doc = json::parse(R"({"objects": [
        {"name": "Loader", "components": [{"type": "async_loadscene_b", "loadingText": "Text"}]},
        {"name": "Text", "components": [{"type": "TextElement", "color": [1, 1, 1, 1]}]}]})");
    // A null reference leaves the text field empty, for the test of a release that cannot show its
    // text.
    if (!with_text) doc["objects"][0]["components"][0]["loadingText"] = nullptr;
    return doc;
}

TEST_F(Loading, SpaceReleasedLoadsTheHouseAFrameLaterAndMakesItActive) {
    load(space_scene());
    tw->input().set_key(Key::Space, true);
    tw.step(20);
    EXPECT_FALSE(tw.get<frontend::async_loadscene_b>("Loader").loadScene);  // held, not released
    // The key has been down for 20 frames; the feed lets it go on frame 21, the frame the next
    // step runs.
    tw->set_input_feed([](World& w) {
        if (w.time().frame() == 21) w.input().set_key(Key::Space, false);
    });
    tw.step();
    EXPECT_TRUE(tw.get<frontend::async_loadscene_b>("Loader").loadScene);
    EXPECT_EQ(tw.get<TextElement>("Text").text(), "Loading...");
    EXPECT_FALSE(tw.logged("0"));  // the routine waits a frame before it begins the load
    tw.step();
    EXPECT_TRUE(tw.logged("0"));
    tw.step(2);
    EXPECT_TRUE(tw.logged("0.9"));
    EXPECT_EQ(loads(), std::vector<std::string>{"MainBHouseWorking2#1"});
    EXPECT_EQ(tw->scenes().active_name(), "MainBHouseWorking2");
}

TEST_F(Loading, SpaceWithoutALoadingTextStartsNoLoad) {
    load(space_scene(false));
    // Down on frame 2 alone, so the release falls on frame 3 and ten steps leave ample time for a
    // load to show.
    tw->set_input_feed([](World& w) { w.input().set_key(Key::Space, w.time().frame() == 2); });
    tw.step(10);
    // The flag is set before the text is used, so it stays true although the empty reference ends
    // the work before any load begins.
    EXPECT_TRUE(tw.get<frontend::async_loadscene_b>("Loader").loadScene);
    EXPECT_TRUE(loads().empty());
}

}  // namespace
}  // namespace dh::test
