/*
 * Tests the player's settings on their own and within a scene. The plain tests build GameSettings
 * over a file in a temporary folder, change values, end a frame and then open the same file with a
 * second GameSettings to see what was kept. The scene tests change settings through the panel's
 * calls or directly, step the world, and read the components, volumes and captions that should
 * have followed.
 */
#include <fstream>

#include "frontend/GameSettings.h"
#include "frontend/settings_panel.h"
#include "platform/audio/audio_system.h"
#include "platform/physics/mouse_look.h"
#include "platform/render/camera.h"
#include "platform/scene/captions.h"
#include "player/FirstPersonCamSet.h"
#include "tests/frontend/frontend_fixture.h"

namespace dh::test {
namespace {

using nlohmann::json;
namespace s = frontend::settings;

TEST(Settings, ValuesKeepToTheirRangeAndStepAndLastAcrossRuns) {
    TempDir dir;
    Log log;
    {
        // This scope destroys g before the file is opened again, so the second object can know
        // only what reached the file.
        frontend::GameSettings g(dir / "settings.json", &log);
        EXPECT_EQ(g.get(s::field_of_view), 60);  // the default when unset
        EXPECT_EQ(g.get(s::master_volume), 1);
        struct Case {
            const frontend::Setting& setting;
            float set, want;
        };
        // Out-of-range values go to the nearest end (1.7 to 1, 20 to 50) and the others to the
        // nearest step: 72 lies between 70 and 75 and goes to 70, 1.26 goes to 1.3, and 0.07 is
        // already on a step.
        for (const Case& c : {Case{s::master_volume, 0.0f, 0.0f}, Case{s::master_volume, 1.7f, 1.0f},
                              Case{s::field_of_view, 20, 50}, Case{s::field_of_view, 72, 70},
                              Case{s::look_sensitivity, 1.26f, 1.3f}, Case{s::eye_separation, 0.07f, 0.07f}}) {
            g.set(c.setting, c.set);
            EXPECT_FLOAT_EQ(g.get(c.setting), c.want) << c.setting.key << " " << c.set;
        }
        const auto before = g.revision();
        g.toggle(s::head_bob);
        EXPECT_FALSE(g.on(s::head_bob));
        // Only growth is asked for, so a change may raise the revision by more than one.
        EXPECT_GT(g.revision(), before);
        g.set(s::master_volume, 0);
        // The loop left field_of_view at 70, so one nudge down by its step of 5 gives 65.
        g.nudge(s::field_of_view, -1);
        EXPECT_FLOAT_EQ(g.get(s::field_of_view), 65);
        World w;
        g.end_frame(w);
    }
    frontend::GameSettings again(dir / "settings.json", &log);
    EXPECT_FLOAT_EQ(again.get(s::master_volume), 0);  // a stored 0 is a 0, not the default
    EXPECT_FLOAT_EQ(again.get(s::field_of_view), 65);
    EXPECT_FALSE(again.on(s::head_bob));
}

TEST(Settings, ABadFileGivesTheDefaultsAndOneWarning) {
    TempDir dir;
    std::ofstream(dir / "settings.json") << "{ not json";
    Log log;
    // Both switches are set before the settings are opened, so a warning given while the file is
    // read is kept for counting and stays off the test's output.
    log.set_keep_lines(true);
    log.set_stderr(false);
    frontend::GameSettings g(dir / "settings.json", &log);
    EXPECT_EQ(g.get(s::brightness), 1);
    int warnings = 0;
    // The comparison adds 1 for a warning and 0 for any other level.
    for (const auto& line : log.lines()) warnings += line.level == LogLevel::Warning;
    EXPECT_EQ(warnings, 1);
    // The unreadable text is not lost: exactly one copy of it is kept in the folder.
    EXPECT_EQ(corrupt_copies(dir.path(), "settings.json").size(), 1u);
}

// The file spoils three values in different ways: a string where a number belongs, 1e999, which is
// beyond a double, and 1e39, which fits a double but not a float, whose largest value is about
// 3.4e38.
TEST(Settings, AValueTheFileCannotHoldReadsAsItsDefaultUntilSetAgain) {
    TempDir dir;
    // Each was set once (".set") and then spoilt in the file: the store sets it aside.
    std::ofstream(dir / "settings.json") << R"({"ints": {"master_volume.set": 1, "field_of_view.set": 1,
        "brightness.set": 1}, "floats": {"master_volume": "loud", "field_of_view": 1e999, "brightness": 1e39}})";
    Log log;
    log.set_keep_lines(true);
    log.set_stderr(false);
    {
        frontend::GameSettings g(dir / "settings.json", &log);
        EXPECT_EQ(g.get(s::master_volume), 1);  // not 0: a spoilt volume is not silence
        EXPECT_EQ(g.get(s::field_of_view), 60);
        EXPECT_FLOAT_EQ(g.get(s::brightness), 1);
        int warnings = 0;
        for (const auto& line : log.lines()) warnings += line.level == LogLevel::Warning;
        // One warning for each of the three spoilt values.
        EXPECT_EQ(warnings, 3);
        // Setting the default itself writes it, so the file holds a readable value again.
        g.set(s::master_volume, 1);
        // 75 differs from the default of 60, so reading it back proves that it came from the file.
        g.set(s::field_of_view, 75);
        World w;
        g.end_frame(w);
    }
    frontend::GameSettings again(dir / "settings.json", &log);
    EXPECT_EQ(again.get(s::master_volume), 1);
    EXPECT_EQ(again.get(s::field_of_view), 75);
    // The volume's 1 is also its default, so reading it through GameSettings cannot show that it
    // was stored; the raw file can.
    const json file = json::parse(std::ifstream(dir / "settings.json"));
    EXPECT_EQ(file["floats"]["master_volume"], 1);
    // Writing a value again also clears what was set aside for it, while brightness, which was not
    // written, keeps its entry.
    EXPECT_FALSE(file["set_aside"]["floats"].contains("master_volume"));
    EXPECT_TRUE(file["set_aside"]["floats"].contains("brightness"));  // kept until written
}

using SettingsScene = FrontendTest;

TEST_F(SettingsScene, PanelControlsChangeTheSettingsAndTheSceneFollowsAtOnce) {
    load(json::parse(R"({"objects": [
        {"name": "Menu", "components": [
            {"type": "settings_panel", "panel": "Panel",
             "values": ["Panel/V0", "Panel/V1", "Panel/V2", "Panel/V3", "Panel/V4", "Panel/V5", "Panel/V6"]},
            {"type": "settings_applier", "looks": ["Player"], "cameras": ["Camera"], "heads": ["Player/Head"]}]},
        {"name": "Panel", "active": false, "children": [
            {"name": "V0", "components": [{"type": "TextElement"}]}, {"name": "V1", "components": [{"type": "TextElement"}]},
            {"name": "V2", "components": [{"type": "TextElement"}]}, {"name": "V3", "components": [{"type": "TextElement"}]},
            {"name": "V4", "components": [{"type": "TextElement"}]}, {"name": "V5", "components": [{"type": "TextElement"}]},
            {"name": "V6", "components": [{"type": "TextElement"}]}]},
        {"name": "Camera", "components": [{"type": "Camera", "fov": 75}]},
        {"name": "Player", "components": [{"type": "MouseLook", "sensitivity_x": 4, "sensitivity_y": 2}],
         "children": [{"name": "Head", "components": [{"type": "FirstPersonCamSet", "m_bobbingAmount": 0.05}]}]}]})"));
    tw.step();
    // The scene gave the camera 75; after one step it has the setting's default instead, with the
    // panel still shut.
    EXPECT_EQ(tw.get<Camera>("Camera").fov, 60);  // the player's field of view
    call("Menu", "settings_panel", "open");
    // All seven calls come before the next step, so the two volume_down calls must add up by
    // themselves: 1 to 0.9 to 0.8.
    for (const char* op : {"volume_down", "volume_down", "music_down", "sensitivity_up", "invert_toggle", "fov_up", "bob_toggle"})
        call("Menu", "settings_panel", op);
    tw.step();
    EXPECT_TRUE(active("Panel"));
    // The texts follow the order of V0 to V6: master, music and effects volume, sensitivity,
    // invert, field of view and bob. The bytes C2 B0 are the degree sign in UTF-8.
    const std::vector<std::string> shown = {"80%", "90%", "100%", "1.1", "On", "65\xC2\xB0", "Off"};
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(tw.get<TextElement>("Panel/V" + std::to_string(i)).text(), shown[i]) << i;
    EXPECT_FLOAT_EQ(tw->subsystem<AudioSystem>()->master_volume(), 0.8f);
    EXPECT_FLOAT_EQ(tw->subsystem<AudioSystem>()->group_volume(SoundGroup::Music), 0.9f);
    EXPECT_FLOAT_EQ(tw->subsystem<AudioSystem>()->group_volume(SoundGroup::Effects), 1.0f);
    // The setting multiplies what the scene gave each axis, 4 * 1.1 = 4.4 and 2 * 1.1 = 2.2, so
    // the ratio between the axes is kept.
    EXPECT_FLOAT_EQ(tw.get<MouseLook>("Player").sensitivity_x, 4.4f);
    EXPECT_FLOAT_EQ(tw.get<MouseLook>("Player").sensitivity_y, 2.2f);
    EXPECT_TRUE(tw.get<MouseLook>("Player").invert_y);
    EXPECT_EQ(tw.get<Camera>("Camera").fov, 65);
    // Off is written as an amount of 0, so the scene's 0.05 has to be remembered elsewhere for the
    // second toggle to bring it back.
    EXPECT_EQ(tw.get<player::FirstPersonCamSet>("Player/Head").m_bobbingAmount, 0);
    call("Menu", "settings_panel", "bob_toggle");
    tw.step();
    EXPECT_FLOAT_EQ(tw.get<player::FirstPersonCamSet>("Player/Head").m_bobbingAmount, 0.05f);  // the scene's own bob
    call("Menu", "settings_panel", "close");
    // No step comes between, so close has to hide the panel within the call itself.
    EXPECT_FALSE(active("Panel"));
}

}  // namespace
}  // namespace dh::test

namespace dh::test {
namespace {

TEST_F(SettingsScene, CaptionsOfCaptionedSoundsShowOnlyWithSubtitlesOn) {
    // The clip's path in the scene is relative to the source folder, so the asset root must point
    // there before the scene is loaded.
    tw->assets().set_root(source_dir());
    Captions& captions = Captions::of(tw.world());
    const json scene = json::parse(R"({"objects": [
        {"name": "Door", "components": [{"type": "AudioSource", "clip": "assets/sounds/door_slam.json"}]}]})");
    // The second "off" pass would catch a caption left over from the "on" pass, which a single off
    // and on would miss.
    for (bool on : {false, true, false}) {
        settings().set(frontend::settings::subtitles, on ? 1.0f : 0.0f);
        load(scene);
        tw.step();
        call("Door", "AudioSource", "play");
        tw.step();
        std::vector<std::string> showing;
        for (const auto& l : captions.lines(tw.world().time().time())) showing.push_back(l.text);
        EXPECT_EQ(showing, on ? std::vector<std::string>{"[a door slams]"} : std::vector<std::string>{}) << on;
    }
}

}  // namespace
}  // namespace dh::test
