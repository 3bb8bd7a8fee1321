/*
 * Exercises scene loading against real JSON files written to a temporary directory: requests by
 * index, name or file, scene replacement, held asynchronous loads and project data kept per world.
 * The shared fixture writes a project with a menu and a house scene, reads it, loads the menu and
 * runs one frame, so each test starts with the menu active and the clock at 0.02 s. A load request
 * does not change the active scene until a frame is stepped, which is why the tests request, step
 * and then check.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/recorder.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

class Scenes : public ::testing::Test {
protected:
    void SetUp() override {
        register_test_kinds();
        journal().clear();
        std::filesystem::create_directories(dir / "scenes");
        // The temporary stream closes at the end of its statement, so the file is complete before
        // load_project reads it. The indices jump from 1 to 5, leaving 3 and 4 as unlisted numbers
        // for the tests.
        std::ofstream(dir / "scenes" / "project.json") << R"({"scenes": [
            {"index": 0, "name": "menu", "file": "menu.json"},
            {"index": 1, "name": "MainBHouseWorking2", "file": "house.json"},
            {"index": 5, "name": "VR Cardboard", "file": "house.json"}],
            "layers": {"8": "Player"}})";
        std::ofstream(dir / "scenes" / "menu.json") << R"({"objects": [{"name": "Menu", "components": [{"type": "Recorder"}]}]})";
        std::ofstream(dir / "scenes" / "house.json")
            << R"({"objects": [{"name": "House", "layer": "Player", "components": [{"type": "Recorder"}]}]})";
        // The order matters: the root decides where load_project reads, and entry(0) can be looked
        // up only after the project's list is in.
        tw->scenes().set_data_root(dir.path());
        tw->scenes().load_project();
        tw->scenes().load_now(*tw->scenes().entry(0));
        tw.step();
    }
    // Declared before the world and so destroyed after it: the directory outlives its reader.
    TempDir dir;
    TestWorld tw;
};

TEST_F(Scenes, LoadByIndexOrNameReplacesTheSceneAtTheEndOfTheFrame) {
    Ref<SceneObject> menu = tw->find("Menu");
    tw->scenes().load(1);
    EXPECT_TRUE(menu);  // still there for the rest of this frame
    tw.step();
    EXPECT_FALSE(menu);
    EXPECT_EQ(tw->scenes().active_name(), "MainBHouseWorking2");
    // The scene file stores the layer by name; this project's table turns "Player" into 8.
    EXPECT_EQ(tw.object("House").layer(), 8);
    tw->scenes().load("VR Cardboard");
    tw.step();
    EXPECT_EQ(tw->scenes().active_name(), "VR Cardboard");
    // Both house entries share one file, so the name and index 5 are what tell this scene from the
    // one at index 1.
    EXPECT_EQ(tw->scene().index(), 5);
}

TEST_F(Scenes, EachWorldHasTheLayerNamesOfItsOwnProject) {
    // A second world in the process with another project: neither sees the other's user layers.
    TempDir other_dir;
    std::filesystem::create_directories(other_dir / "scenes");
    std::ofstream(other_dir / "scenes" / "project.json") << R"({"scenes": [], "layers": {"9": "Props"}})";
    TestWorld other;
    other->scenes().set_data_root(other_dir.path());
    other->scenes().load_project();
    EXPECT_EQ(other->layers().index_of("Props"), 9);
    EXPECT_EQ(other->layers().index_of("Player"), std::nullopt);
    EXPECT_EQ(tw->layers().index_of("Player"), 8);
    EXPECT_EQ(tw->layers().index_of("Props"), std::nullopt);
    EXPECT_EQ(other->layers().index_of("Ignore Raycast"), Layers::kIgnoreRaycast);  // built in everywhere
    // Layer names in a scene file are resolved against the loading world: "Player" is known to tw,
    // yet the same name fails here.
    EXPECT_NE(other.load_error(R"({"objects": [{"name": "House", "layer": "Player"}]})").find("unknown layer \"Player\""),
              std::string::npos);
    // The project read once serves its sections to the services.
    EXPECT_TRUE(tw->scenes().project_section("collision_matrix").is_null());
    EXPECT_EQ(other->scenes().project_section("layers"), nlohmann::json({{"9", "Props"}}));
}

TEST_F(Scenes, UnknownIndexOrNameIsLoggedAndTheSceneStays) {
    tw->scenes().load(3);
    tw->scenes().load("credits");
    tw.step();
    EXPECT_EQ(tw->scenes().active_name(), "menu");
    EXPECT_TRUE(tw.logged("scene index 3 is not in the scene list"));
    EXPECT_TRUE(tw.logged("scene \"credits\" is not in the scene list"));
}

TEST_F(Scenes, HeldAsynchronousLoadStopsAtExactlyNineTenths) {
    auto load = tw->scenes().load_async(1);
    load->set_allow_activation(false);
    EXPECT_EQ(load->progress(), 0.0f);
    EXPECT_FALSE(load->done());
    tw.step(10);
    // Compared exactly because polling code such as Loader::load tests the progress with ==; a
    // value slightly off 0.9f would never release the load.
    EXPECT_EQ(load->progress(), 0.9f);
    EXPECT_FALSE(load->done());
    EXPECT_EQ(tw->scenes().active_name(), "menu");
    // The loading scene can be found by name but not made the active one yet.
    Scene* staged = tw->scenes().get_by_name("MainBHouseWorking2");
    ASSERT_NE(staged, nullptr);
    EXPECT_FALSE(tw->scenes().set_active(staged));
    // The Recorder journals its object's creation, so the absence of this entry shows that House's
    // component is not created while activation is held.
    EXPECT_TRUE(std::find(journal().begin(), journal().end(), "House.create") == journal().end());
    Ref<SceneObject> menu = tw->find("Menu");
    load->set_allow_activation(true);
    tw.step();
    EXPECT_TRUE(load->done());
    EXPECT_EQ(load->progress(), 1.0f);
    EXPECT_FALSE(menu);
    EXPECT_EQ(tw->scenes().active_name(), "MainBHouseWorking2");
    EXPECT_TRUE(tw->scenes().set_active(&tw->scene()));
}

/// Loads a scene asynchronously the way the loading screens do: hold, poll, release at 0.9.
TEST_F(Scenes, AsynchronousLoadReadsPastStringsTooLongToBeFileNames) {
    // The read-ahead looks up every string of the scene that could name a file; a string longer
    // than a file name may be (a tune of notes, a long object name) is simply not a file.
    const std::string name = std::string(300, 'n') + ".json";
    // Replaces the fixture's house.json before the load starts. The 305-character name ends in
    // ".json", so it looks like a file reference although it is only an object's name.
    std::ofstream(dir / "scenes" / "house.json")
        << R"({"objects": [{"name": ")" + name + R"(", "components": [{"type": "Recorder"}]}]})";
    auto load = tw->scenes().load_async(1);
    tw.step(10);
    EXPECT_TRUE(load->done());
    EXPECT_EQ(load->error(), "");
    EXPECT_EQ(tw->scenes().active_name(), "MainBHouseWorking2");
    EXPECT_TRUE(tw->find(name));
}

struct Loader : Behaviour {
    std::shared_ptr<SceneLoad> async;
    void start_load() { start(load()); }
    Routine load() {
        async = scenes().load_async(1);
        async->set_allow_activation(false);
        for (;;) {
            if (async->done()) co_return;
            log().info("Progress: " + Log::format(async->progress()));
            // Releasing does not finish the load at once: the routine waits another frame and
            // leaves through the done() check if it is still alive by then.
            if (async->progress() == 0.9f) async->set_allow_activation(true);
            co_await next_frame();
        }
    }
    static constexpr auto operations = std::tuple{operation("start_load", &Loader::start_load)};
};

TEST_F(Scenes, RoutineThatReleasesAtNineTenthsLetsTheSceneIn) {
    ComponentRegistry::instance().add<Loader>("Loader");
    // The loader sits on the menu, which the new scene replaces, so this reference must not be
    // used after the steps below; the checks go through the world instead.
    auto& l = tw.object("Menu").add<Loader>();
    l.start_load();
    tw.step(4);
    EXPECT_EQ(tw->scenes().active_name(), "MainBHouseWorking2");
    EXPECT_TRUE(tw.logged("Progress: 0"));
    EXPECT_TRUE(tw.logged("Progress: 0.9"));
}

TEST_F(Scenes, ResolveTakesAnIndexANameOrAFile) {
    EXPECT_EQ(tw->scenes().resolve("1")->name, "MainBHouseWorking2");
    EXPECT_EQ(tw->scenes().resolve("VR Cardboard")->index, 5);
    EXPECT_EQ(tw->scenes().resolve("house")->index, 1);  // a listed file keeps its index
    EXPECT_FALSE(tw->scenes().resolve("4"));
    EXPECT_FALSE(tw->scenes().resolve("nowhere"));
}

TEST_F(Scenes, GameClockCountsFromTheStartNotFromTheScene) {
    tw.step(49);
    tw->scenes().load(1);
    tw.step();
    // The fixture's frame plus 49 and 1 more make 51 frames of 0.02 s, or 1.02 s. A clock
    // restarted by the load would show less.
    EXPECT_DOUBLE_EQ(tw->time().time(), 1.02);
}

}  // namespace
}  // namespace dh::test
