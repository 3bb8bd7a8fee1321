// A scene load that fails during play: the running scene stays, one error line, and the screen
// UI shows the player a notice for its time, headless and drawn. A world that goes while an
// asynchronous load is under way ends cleanly.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/render/ui/screen_control.h"
#include "platform/render/ui/ui_module.h"
#include "platform/render/ui/ui_system.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_manager.h"
#include "tests/platform/render/draw_fixture.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

/// A data root whose list holds a good menu, a scene whose file is missing and a malformed one.
struct LoadFixture {
    LoadFixture(TestWorld& tw, const std::string& menu_objects, int assets = 0) {
        std::filesystem::create_directories(dir / "scenes");
        std::ofstream(dir / "scenes" / "project.json") << R"({"scenes": [
            {"index": 0, "name": "menu", "file": "menu.json"},
            {"index": 1, "name": "cellar", "file": "cellar.json"},
            {"index": 2, "name": "attic", "file": "attic.json"},
            {"index": 3, "name": "hall", "file": "hall.json"}]})";
        std::ofstream(dir / "scenes" / "menu.json") << R"({"objects": [)" << menu_objects << "]}";
        std::ofstream(dir / "scenes" / "attic.json") << R"({"objects": [{"name": "Attic", )";  // cut short
        // A good scene that names many asset files, so that its read takes a while.
        nlohmann::json hall = {{"objects", nlohmann::json::array()}};
        std::filesystem::create_directories(dir / "assets");
        for (int i = 0; i < assets; ++i) {
            const std::string name = "note" + std::to_string(i) + ".json";
            std::ofstream(dir / "assets" / name) << R"({"text": ")" << std::string(20000, 'x') << R"("})";
            hall["objects"].push_back({{"name", name}});
        }
        std::ofstream(dir / "scenes" / "hall.json") << hall.dump();
        tw->scenes().set_data_root(dir.path());
        tw->scenes().load_project();
        tw->scenes().load_now(*tw->scenes().entry(0));
        tw.step();
    }
    TempDir dir;
};

int errors(TestWorld& tw) {
    int n = 0;
    for (const auto& l : tw->log().lines()) n += l.level == LogLevel::Error;
    return n;
}

struct Failure {
    const char* what;
    std::function<void(SceneManager&)> start;
};

const Failure kFailures[] = {
    {"sync, missing file, by index", [](SceneManager& s) { s.load(1); }},
    {"sync, malformed file, by name", [](SceneManager& s) { s.load("attic"); }},
    {"async, missing file, by name", [](SceneManager& s) { s.load_async("cellar"); }},
    {"async, malformed file, by index", [](SceneManager& s) { s.load_async(2); }},
    {"unknown name", [](SceneManager& s) { s.load("credits"); }},
};

TEST(LoadNotice, FailedLoadKeepsTheSceneLogsOnceAndShowsTheNoticeForItsTime) {
    for (const Failure& f : kFailures) {
        SCOPED_TRACE(f.what);
        TestWorld tw;  // no renderer: the notice works headless
        register_ui_components();
        install_ui(tw.world());
        tw->app().set_screen_size(800, 600);
        UiSystem& ui = UiSystem::of(tw.world());
        ui.set_reference_resolution({800, 600});
        LoadFixture data(tw, R"({"name": "Play", "components": [{"type": "ScreenControl", "size": [200, 60]}]})");
        ASSERT_EQ(ui.notice(), "");
        const int before = errors(tw);

        f.start(tw->scenes());
        tw.step();
        EXPECT_EQ(tw->scenes().active_name(), "menu");
        EXPECT_TRUE(tw->find("Play"));
        EXPECT_EQ(errors(tw), before + 1);
        EXPECT_EQ(ui.notice(), UiSystem::kLoadFailedText);
        // It covers the middle of the screen but a press there still reaches the control.
        EXPECT_EQ(ui.control_at({400, 290}), &tw.get<ScreenControl>("Play"));

        tw.run_for(UiSystem::kNoticeSeconds - 0.1);
        EXPECT_EQ(ui.notice(), UiSystem::kLoadFailedText);
        tw.run_for(0.2);
        EXPECT_EQ(ui.notice(), "");
        EXPECT_EQ(errors(tw), before + 1);
        // The scene still loads and runs afterwards.
        tw->scenes().load(3);
        tw.step();
        EXPECT_EQ(tw->scenes().active_name(), "hall");
        EXPECT_EQ(ui.notice(), "");
    }
}

TEST(LoadNotice, NoticeIsDrawnOverTheSceneUntilItsTimeIsUp) {
    constexpr int kW = 480, kH = 270;
    TestWorld tw;
    Renderer* renderer = install_drawing(tw, kW, kH);
    ASSERT_TRUE(renderer && renderer->drawing());
    UiSystem::of(tw.world()).set_reference_resolution({kW, kH});
    LoadFixture data(tw, R"({"name": "MainCamera", "tag": "MainCamera", "components": [
        {"type": "Camera", "clear": "color", "background": [0, 0, 0, 1]}]})");
    // White text pixels in the rows just above the middle, where the notice's band sits.
    auto bright = [&] {
        const Image img = renderer->read_frame();
        int n = 0;
        for (int y = kH / 2 - 40; y < kH / 2; ++y)
            for (int x = 0; x < kW; ++x) n += img.at(x, y)[1] >= 200;
        return n;
    };
    EXPECT_EQ(bright(), 0);
    tw->scenes().load_async("cellar");
    tw.step(2);
    EXPECT_GT(bright(), 100);
    tw.run_for(UiSystem::kNoticeSeconds);
    EXPECT_EQ(bright(), 0);
}

TEST(LoadNotice, WorldGoneMidLoadEndsTheLoadCleanly) {
    std::shared_ptr<SceneLoad> reading, staged;
    {
        TestWorld tw;
        LoadFixture data(tw, "", 300);
        // Built and held: its staged scene belongs to the world.
        staged = tw->scenes().load_async(3);
        staged->set_allow_activation(false);
        tw.step();
        ASSERT_EQ(staged->progress(), 0.9f);
        // Started without a frame: the worker is still reading when the world goes.
        reading = tw->scenes().load_async(3);
        EXPECT_FALSE(reading->done());
    }
    for (const auto* load : {reading.get(), staged.get()}) {
        EXPECT_TRUE(load->done());
        EXPECT_NE(load->error().find("the game closed"), std::string::npos) << load->error();
    }
    // Dropping the loads after the world touches nothing of it (the sanitizer would tell).
    reading.reset();
    staged.reset();
}

}  // namespace
}  // namespace dh::test
