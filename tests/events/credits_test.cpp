/*
 * Checks that the ending started by the spiders volume plays its second sound and then changes to
 * the credits scene that belongs to the running scene's name. A temporary data folder supplies the
 * credits scenes, while the play scene is built as JSON and loaded under the name each case needs.
 * The tests enter the volume, run the game clock to either side of the expected moments and read
 * the active scene's name.
 */
#include <fstream>

#include "tests/events/events_fixture.h"

namespace dh::test {
namespace {

/// A data folder whose scene list holds the two play scenes and the two credits scenes.
class Credits : public EventsTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(data / "scenes");
        const Json list = {{"scenes", Json::array({{{"index", 0}, {"name", "credits_normal"}, {"file", "a.json"}},
                                                   {{"index", 1}, {"name", "credits"}, {"file", "b.json"}}})}};
        // The folder must exist before this, as a stream does not create one. Each temporary
        // stream closes at the end of its statement, so the files are complete when load_project()
        // runs.
        std::ofstream(data / "scenes/project.json") << list.dump();
        std::ofstream(data / "scenes/a.json") << R"({"objects": [{"name": "NormalCredits"}]})";
        std::ofstream(data / "scenes/b.json") << R"({"objects": [{"name": "VrCredits"}]})";
        tw->scenes().set_data_root(data.path());
        tw->scenes().load_project();
    }
    static Json spiders_scene() {
        return piece::scene(Json::array(
            {piece::body(), piece::source("Siren"),
             piece::volume("SpidersTrig", 10,
                           {{"type", "activate_spiders"}, {"sound", piece::clip()}, {"source", "Siren"},
                            {"soundambulance", piece::clip()}, {"sourceambulance", "Siren"}})}));
    }
    TempDir data;
};

TEST_F(Credits, TheEndingLoadsTheCreditsOfTheRunningModeAt37Seconds) {
    struct Case {
        const char* scene;
        const char* then;
    };
    // The first two names lead to their own credits; any other, even an empty one, must leave the
    // scene as it is.
    for (const Case c : {Case{"MainBHouseWorking2", "credits_normal"}, Case{"VR Cardboard", "credits"},
                         Case{"MainBHouseWorking", "MainBHouseWorking"}, Case{"", ""}}) {
        SCOPED_TRACE(c.scene);
        tw->prefs().set_int("spiders", 0);  // as the breathing does on its first frame
        load(spiders_scene(), c.scene);
        step();
        const double t = enter("SpidersTrig");
        // The ambulance at 26.5 s, at volume scale 7.
        run_until(t + 26.5);
        // Both sounds use the one source Siren, so entry 0 is the sound at the entry and entry 1
        // the ambulance.
        ASSERT_EQ(heard_from("Siren").size(), 2u);
        EXPECT_FLOAT_EQ(heard_from("Siren")[1].volume, 7);
        EXPECT_NEAR(heard_from("Siren")[1].time - heard_from("Siren")[0].time, 26.5, 1e-6);
        run_until(t + 36.98);
        EXPECT_EQ(tw->scenes().active_name(), c.scene);
        run_until(t + 37.02);
        EXPECT_EQ(tw->scenes().active_name(), c.then);
    }
}

TEST_F(Credits, ThePendingEndingIsFrozenWhilePausedAndGoesWithASceneLoad) {
    load(spiders_scene(), "MainBHouseWorking2");
    step();
    const double t = enter("SpidersTrig");
    tw->time().set_scale(0);
    // run_until() would never return here, because it waits for game time, which stands still at
    // scale 0. For the same reason `t` still holds after the pause.
    tw.run_for(60);
    EXPECT_EQ(tw->scenes().active_name(), "MainBHouseWorking2");
    tw->time().set_scale(1);
    run_until(t + 37.02);
    EXPECT_EQ(tw->scenes().active_name(), "credits_normal");

    // Loading the play scene again drops what its last ending had scheduled.
    tw->prefs().set_int("spiders", 0);
    load(spiders_scene(), "MainBHouseWorking2");
    step();
    enter("SpidersTrig");
    load(spiders_scene(), "VR Cardboard");
    // Counts from the latest load and goes past 37 s, so an ending left over from the earlier
    // scene would have changed the name by now.
    run_until(40);
    EXPECT_EQ(tw->scenes().active_name(), "VR Cardboard");
}

}  // namespace
}  // namespace dh::test
