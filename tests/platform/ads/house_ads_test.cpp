/*
 * Checks house ads from the player's side: where the banner goes, how the full-screen ads hold the
 * game's clock and sound, what is prepared before a first showing, and how settings are parsed.
 * The fixture cases load a scene with one control at the bottom, shorten the ad delays and step
 * frames of 0.02 s until those delays have passed. The sound and drawing cases build their own
 * world instead, because the WAV output and rendering are options that must be given when the
 * modules are installed. An ad is created, loaded, given frames to finish loading, and then shown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/ads/house_ads.h"
#include "platform/app/register_all.h"
#include "platform/render/renderer.h"
#include "platform/render/ui/font.h"
#include "platform/render/ui/image.h"
#include "platform/render/ui/screen_control.h"
#include "platform/render/ui/ui_system.h"
#include "tests/frontend/frontend_fixture.h"

namespace dh::test {
namespace {

using nlohmann::json;

class HouseAdsTest : public FrontendTest {
protected:
    // Short delays keep the frame counts small: at 0.02 s a frame a load takes 5 frames and the
    // interstitial's close control 50. Tests that step a fixed number of frames depend on these
    // values.
    HouseAdsTest() {
        ads().settings().load_seconds = 0.1;
        ads().settings().close_after = 1;
    }
    // Asks for the banner while its load is still running, so it must appear by itself once the
    // load is done. Ten frames are 0.2 s, twice the load time, which leaves some for layout. The
    // caller keeps the returned pointer to hide or query the banner later.
    std::shared_ptr<BannerView> shown_banner() {
        auto banner = ads().create_banner("unit-b", AdSize::SmartBanner, AdPosition::Bottom);
        banner->load(AdRequest().add_keyword("game"));
        banner->show();
        tw.step(10);
        return banner;
    }
    // Works only while the banner is up, so callers first assert that "House banner" exists.
    ScreenRect banner_rect() { return tw.get<ScreenImage>("House banner/back").rect(); }
};

// The width decides how much of the bottom edge stays free for a banner: 200 leaves room at the
// sides, 1200 does not. It replaces the 200 written in the JSON text.
json controls_scene(float width) {
    json doc = json::parse(R"({"objects": [{"name": "Walk", "components": [
        {"type": "ScreenControl", "anchor": "bottom", "offset": [0, -10], "size": [200, 120]}]}]})");
    doc["objects"][0]["components"][0]["size"][0] = width;
    return doc;
}

TEST_F(HouseAdsTest, TheBannerTakesTheWidestFreeStretchAtTheBottomAndNeverCoversAControl) {
    load(controls_scene(200));
    auto banner = shown_banner();
    ASSERT_TRUE(tw->find("House banner"));
    const ScreenRect control = tw.get<ScreenControl>("Walk").rect();
    const ScreenRect b = banner_rect();
    EXPECT_EQ(b.bottom(), 720);
    // Either side of the control will do, and touching edges count as clear, so the test does not
    // fix which stretch is chosen.
    EXPECT_TRUE(b.right() <= control.x || b.x >= control.right()) << b.x << " " << b.right();
    EXPECT_GE(b.width, 320);

    // A control across the whole bottom leaves no room: the banner waits hidden.
    load(controls_scene(1200));
    // The right-hand side runs first, so the earlier banner's pointer is let go only after the new
    // banner has been requested and stepped.
    banner = shown_banner();
    EXPECT_FALSE(tw->find("House banner"));
    // Hiding must not throw the load away: the banner stays loaded and can be shown again without
    // a new request.
    banner->hide();
    tw.step();
    EXPECT_TRUE(banner->loaded());
    EXPECT_FALSE(banner->shown());
}

TEST_F(HouseAdsTest, AnInterstitialHoldsTheGameUntilItsCloseControlIsClicked) {
    load(controls_scene(200));
    auto ad = ads().create_interstitial("unit-i");
    ad->show();  // not loaded: nothing
    EXPECT_FALSE(ad->showing());
    ad->load(AdRequest());
    EXPECT_FALSE(ad->is_loaded());  // a load takes its time
    // Six frames are 0.12 s, one frame more than the 0.1 s load needs.
    tw.step(6);
    ASSERT_TRUE(ad->is_loaded());
    ad->show();
    EXPECT_TRUE(ad->showing());
    EXPECT_TRUE(tw->time().held());
    EXPECT_EQ(tw->time().scale(), 1.0f);  // the pause's time scale is left alone
    const double clock = tw->time().time();
    tw.step(40);  // 0.8 s: the close control is not there yet
    EXPECT_FALSE(tw.object("House interstitial/close").active_in_scene());
    EXPECT_EQ(tw->time().time(), clock);
    // Together with the 40 frames above this makes 51, or 1.02 s, just past the 1 s set for the
    // close control. The game's clock stands still meanwhile, so the ad's delay has to run on time
    // that the hold does not stop.
    tw.step(11);
    ASSERT_TRUE(tw.object("House interstitial/close").active_in_scene());
    // It covers the game's controls: a press there reaches the close control or nothing.
    const ScreenControl* under = UiSystem::of(tw.world()).control_at(tw.get<ScreenControl>("Walk").rect().centre());
    EXPECT_EQ(under, nullptr);
    tw.get<ScreenControl>("House interstitial/close").click();
    tw.step();
    EXPECT_FALSE(ad->showing());
    EXPECT_FALSE(ad->is_loaded());  // one load, one showing
    EXPECT_FALSE(tw->time().held());
    EXPECT_GT(tw->time().time(), clock);
    EXPECT_FALSE(tw->find("House interstitial"));
}

// Frames held follow from the settings at 0.02 s each: a full video of 1 s is 50, an end at the
// 0.4 s skip point is 20, and a player's skip is 21 because the key can only answer a control that
// is already up. A failed or unready video never holds the game.
TEST_F(HouseAdsTest, TheRewardedVideoEndsAsTheSettingsSayOrAsThePlayerSkipsIt) {
    struct Case {
        bool ready;
        ShowResult outcome;
        bool player_skips;
        std::vector<ShowResult> want;
        int frames_held;
    };
    ads().settings().video_seconds = 1;
    ads().settings().skip_after = 0.4;
    for (const Case& c : std::vector<Case>{{true, ShowResult::Finished, false, {ShowResult::Finished}, 50},
                                           {true, ShowResult::Finished, true, {ShowResult::Skipped}, 21},
                                           {true, ShowResult::Skipped, false, {ShowResult::Skipped}, 20},
                                           {true, ShowResult::Failed, false, {ShowResult::Failed}, 0},
                                           {false, ShowResult::Finished, false, {ShowResult::Failed}, 0}}) {
        load(controls_scene(200));
        ads().settings().video_ready = c.ready;
        ads().settings().video_outcome = c.outcome;
        EXPECT_EQ(ads().is_ready("rewardedVideo"), c.ready);
        EXPECT_FALSE(ads().is_ready("video"));  // not a placement of this build
        std::vector<ShowResult> got;
        // The callback writes into a local list, which outlives it because the loop below waits
        // for the result within the same case. A list rather than one value lets a repeated report
        // be noticed.
        ads().show("rewardedVideo", {[&](ShowResult r) { got.push_back(r); }});
        EXPECT_TRUE(got.empty());  // never inside the call
        int held = 0;
        // The limit of 80 frames lies well above the longest case of 50, so a video that never
        // reports ends the loop and fails the comparison instead of hanging.
        for (int i = 0; i < 80 && got.empty(); ++i) {
            if (c.player_skips && tw->find("House video/close")) press(Key::Return);
            tw.step();
            // The hold is already lifted when the result arrives, so that last frame is counted
            // through the non-empty list. A case that fails at once therefore counts 1 where 0 is
            // wanted, which the tolerance of 1 allows.
            held += tw->time().held() || !got.empty() ? 1 : 0;
        }
        // Extra frames give a second, unwanted report the chance to show up in the list.
        tw.step(5);
        EXPECT_EQ(got, c.want) << static_cast<int>(c.outcome);
        EXPECT_NEAR(held, c.frames_held, 1) << static_cast<int>(c.outcome);
        EXPECT_FALSE(tw->time().held());
    }
}

/// RMS of a 16-bit stereo WAV between two times.
double wav_rms(const std::filesystem::path& file, double from, double to) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Skips the 44 bytes of a plain WAV header; the samples after it are interleaved left and
    // right.
    const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.data() + 44);
    const std::size_t count = (bytes.size() - 44) / 2;
    // Times become sample indexes at 48000 pairs a second: 0.9 s is 43200 pairs, so index 86400.
    // Doubling after the cast keeps the start on a left sample, and the end is cut to what the
    // file holds.
    const auto first = static_cast<std::size_t>(from * 48000) * 2, last = std::min(count, static_cast<std::size_t>(to * 48000) * 2);
    double sum = 0;
    for (std::size_t i = first; i < last; ++i) sum += double(samples[i]) * samples[i];
    // Scales to a full range of 1. An empty range reads as silence.
    return last > first ? std::sqrt(sum / double(last - first)) / 32768.0 : 0;
}

// Each stretch lasts 50 frames, or 1 s, and is measured with 0.1 s trimmed at both ends so that
// the switches at 1 s and 2 s stay outside. The loud third window also proves that the recording
// runs on past the silent one.
TEST(HouseAdsAudio, TheGamesSoundPausesWhileAnInterstitialShowsAndGoesOnAfter) {
    register_all();
    TempDir dir;
    TestWorld tw;
    RunOptions o;
    o.audio_out = dir / "heard.wav";
    o.prefs = dir / "prefs.json";
    install_modules(tw.world(), o);
    tw.load(R"({"objects": [{"name": "Hum", "components": [{"type": "AudioSource", "loop": true, "play_on_awake": true,
        "clip": {"length": 1, "layers": [{"type": "tone", "wave": "sine", "freq": 220, "gain": 0.5}]}}]}]})");
    auto& ads = *tw->subsystem<HouseAds>();
    ads.settings().load_seconds = 0;
    auto ad = ads.create_interstitial("unit");
    ad->load(AdRequest());
    tw.step(50);  // 1 s of sound
    ad->show();
    tw.step(50);  // 1 s held
    // Closing through the subsystem does not depend on the close control or its delay, which this
    // test leaves at the default.
    ads.close_full_screen();
    tw.step(50);
    // Every subsystem is shut down before the file is read, so the measurements see a finished
    // recording.
    for (auto& sub : tw->subsystems()) sub->shutdown(tw.world());
    EXPECT_GT(wav_rms(o.audio_out, 0.1, 0.9), 0.05);
    EXPECT_LT(wav_rms(o.audio_out, 1.1, 1.9), 0.001);
    EXPECT_GT(wav_rms(o.audio_out, 2.1, 2.9), 0.05);
}

/// The banner shown in a drawn scene that was let in by a load (which prepares its screen UI)
/// or put in place at once (which does not): the picture and glyph atlases the frame of its
/// first showing uploaded, and the font faces it made.
struct FirstShow {
    int uploads = -1;
    std::uint64_t faces = 0;
};
FirstShow banner_first_show(bool through_a_load, int width, int height) {
    register_all();
    TempDir dir;
    std::filesystem::create_directories(dir / "scenes");
    std::filesystem::create_directories(dir / "assets");
    // The world's data root is the temporary directory, so the real ad pictures have to be linked
    // into it.
    std::filesystem::create_directory_symlink(default_data_root() / "assets" / "ads", dir / "assets" / "ads");
    std::ofstream(dir / "scenes" / "project.json") << R"({"scenes": [
        {"index": 0, "name": "empty", "file": "empty.json"}, {"index": 1, "name": "play", "file": "play.json"}]})";
    std::ofstream(dir / "scenes" / "empty.json") << R"({"objects": []})";
    std::ofstream(dir / "scenes" / "play.json") << R"({"objects": [{"name": "Hint", "components": [
        {"type": "TextElement", "text": "Walk", "size": 30}]}]})";
    TestWorld tw;
    RunOptions o;
    o.render = true;
    o.width = width;
    o.height = height;
    o.prefs = dir / "prefs.json";
    o.data = dir.path();
    install_modules(tw.world(), o);
    tw->scenes().set_data_root(dir.path());
    tw->scenes().load_project();
    EXPECT_TRUE(Renderer::of(tw.world())->drawing());
    tw->scenes().load_now(*tw->scenes().entry(through_a_load ? 0 : 1));
    // Replaces the empty scene by the play scene through the ordinary load; the other case has put
    // the play scene in place directly. Three frames later both must be running the same scene.
    if (through_a_load) tw->scenes().load(1);
    tw.step(3);
    EXPECT_EQ(tw->scenes().active_name(), "play");
    auto& ads = *tw->subsystem<HouseAds>();
    ads.settings().load_seconds = 0;
    auto banner = ads.create_banner("unit-b", AdSize::SmartBanner, AdPosition::Bottom);
    banner->load(AdRequest());
    tw.step();
    // The face counter covers the whole process, so only the difference from here on belongs to
    // the showing. It is read after the frame that completes the load.
    const std::uint64_t faces = Font::faces_made();
    banner->show();
    FirstShow out{0, 0};
    for (int i = 0; i < 3; ++i) {  // laid out at the end of a frame, drawn in the next
        tw.step();
        out.uploads += UiSystem::of(tw.world()).first_uses();
    }
    EXPECT_TRUE(tw->find("House banner"));
    out.faces = Font::faces_made() - faces;
    return out;
}

TEST(HouseAdsDrawn, TheBannersPictureAndTextAreMadeAtTheLoadSoItsFirstShowMakesNone) {
    // Fonts keep their faces for the process: each case on a screen size of its own.
    const FirstShow unprepared = banner_first_show(false, 320, 180);
    const FirstShow prepared = banner_first_show(true, 640, 360);
    EXPECT_EQ(prepared.uploads, 0);
    EXPECT_EQ(prepared.faces, 0u);
    EXPECT_GE(unprepared.uploads, 3) << "the picture and two faces' atlases";
    EXPECT_GE(unprepared.faces, 2u);
}

TEST_F(HouseAdsTest, SettingsFilesAreCheckedKeyByKey) {
    HouseAdsSettings s = HouseAdsSettings::from_json(json::parse(
        R"({"banner_unit": "b-1", "interstitial_unit": "i-1", "load_seconds": 2, "fail_loads": true,
            "video_ready": false, "video_outcome": "skipped", "skip_after": 1, "video_seconds": 9, "close_after": 4})"));
    EXPECT_EQ(s.banner_unit, "b-1");
    EXPECT_EQ(s.interstitial_unit, "i-1");
    EXPECT_EQ(s.load_seconds, 2);
    EXPECT_TRUE(s.fail_loads);
    EXPECT_FALSE(s.video_ready);
    EXPECT_EQ(s.video_outcome, ShowResult::Skipped);
    struct Case {
        const char* doc;
        const char* message;
    };
    // A document with a wrong type, an out-of-range value, an unknown word or an unknown key is
    // refused, and the message names the culprit. It is searched for anywhere in the text, so a
    // prefix is allowed.
    for (const Case& c : {Case{R"({"load_seconds": -1})", "load_seconds: expected a number of seconds"},
                          Case{R"({"fail_loads": 1})", "fail_loads: expected true or false"},
                          Case{R"({"video_outcome": "maybe"})", "\"maybe\" is not one of finished, skipped, failed"},
                          Case{R"({"banner": "x"})", "unknown setting \"banner\""},
                          Case{R"([1])", "expected an object"}}) {
        try {
            HouseAdsSettings::from_json(json::parse(c.doc));
            ADD_FAILURE() << c.doc;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace dh::test
