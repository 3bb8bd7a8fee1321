/*
 * Follows an ad request from a callerads volume to admob through a stored preference. Entering a
 * volume sets the papercloud key to 1; admob creates its banner and interstitial in the first
 * seconds, finds the key at its check 5 s in, clears it and shows the interstitial if one is
 * ready. In VR mode it clears the key without any ad call. Results are read from the traced "ads"
 * and "log" events, with times relative to the clock after the first frame, so a test steps once
 * before reading its origin.
 */
#include "core/preference_keys.h"
#include "frontend/admob.h"
#include "frontend/callerads.h"
#include "platform/physics/box_collider.h"
#include "tests/frontend/frontend_fixture.h"

namespace dh::test {
namespace {

using nlohmann::json;

/// A play scene's advertising: "Ads" with admob, and two callerads volumes; a ball falls
/// through "Volume A" onto the floor when `ball` is set.
json ads_scene(bool vr = false, bool ball = false) {
    // Volume A spans y 0.5 to 1.5 and the floor's top is at 0, so a ball of radius 0.2 resting
    // there reaches only 0.4 and has left the volume. Volume B lies 10 units aside, out of its
    // path.
    json doc = json::parse(R"({"objects": [
        {"name": "Ads", "components": [{"type": "admob"}]},
        {"name": "Volume A", "position": [0, 1, 0],
         "components": [{"type": "BoxCollider", "is_trigger": true, "size": [2, 1, 2]}, {"type": "callerads"}]},
        {"name": "Volume B", "position": [10, 1, 0],
         "components": [{"type": "BoxCollider", "is_trigger": true, "size": [2, 1, 2]}, {"type": "callerads"}]},
        {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]}]})");
    // Relies on "Ads" being the first object and admob its first component; reordering the
    // document would set the flag on something else.
    doc["objects"][0]["components"][0]["correctvr"] = vr;
    if (ball)
        doc["objects"].push_back(json::parse(R"({"name": "Ball", "position": [0, 3, 0],
            "components": [{"type": "SphereCollider", "radius": 0.2}, {"type": "RigidBody", "mass": 1}]})"));
    return doc;
}

class Ads : public FrontendTest {
protected:
    Ads() { ads().settings().close_after = 0.2; }
    int papercloud() { return core::get(tw->prefs(), core::keys::papercloud); }
    void enter(const std::string& volume) {
        // Calls the handler directly, with the volume's own collider passed as the other body, so
        // no physics is involved; the falling ball test covers real contact.
        tw.get<frontend::callerads>(volume).on_trigger_enter(tw.get<BoxCollider>(volume));
    }
    /// Game-clock times (from the scene's first frame) of the log lines with this text.
    std::vector<double> logged_at(const std::string& text, double origin) const {
        std::vector<double> out;
        // Summed frame times can land on values like 1.4999999, so they are rounded to hundredths
        // to compare equal to literals such as 1.5.
        for (const auto& e : of("log"))
            if (e["text"] == text) out.push_back(std::round((e["t"].get<double>() - origin) * 100) / 100);
        return out;
    }
    int shows() const {
        int n = 0;
        for (const auto& c : ad_calls()) n += c == "interstitial.show";
        return n;
    }
};

TEST_F(Ads, NormalModeRunsItsStartSequenceInGameTimeWithTheRequestInOrder) {
    ads().settings().fail_loads = false;
    load(ads_scene());
    tw.step();
    const double origin = tw->time().time();
    tw.run_for(9.01);
    EXPECT_TRUE(tw.logged("se mando a llamar el ad"));
    std::map<std::string, double> at;
    for (const auto& e : of("ads"))
        if (!at.count(e["call"])) at[e["call"]] = std::round((e["t"].get<double>() - origin) * 100) / 100;
    EXPECT_EQ(at["banner.create"], 1.0);
    EXPECT_EQ(at["interstitial.create"], 1.5);
    EXPECT_EQ(at["banner.show"], 3.0);
    EXPECT_EQ(logged_at("se creo el ad", origin), std::vector<double>{1.0});
    EXPECT_EQ(logged_at("se mostro el ad", origin), std::vector<double>{3.0});
    // banner.create is the first ad call of the sequence, so entry 0 is the one that carries unit,
    // size and position.
    const json banner = of("ads")[0];
    EXPECT_EQ(banner["unit"], "house-banner");
    EXPECT_EQ(banner["size"], "smart");
    EXPECT_EQ(banner["position"], "bottom");
    for (const auto& e : of("ads")) {
        if (e["call"] == "banner.load" || e["call"] == "interstitial.load") {
            // Arrays compare element by element, so this fixes the order of the request's parts as
            // well as their values, for both kinds of load.
            EXPECT_EQ(e["request"], json::parse(R"([["keyword", "game"], ["gender", "male"], ["birthday", "2000-06-10"],
                                                    ["child_directed", "false"], ["extra", "color_bg=9B30FF"]])"));
        }
    }
}

TEST_F(Ads, ChecksServeOneInterstitialPerRaisedKeyAndLoseTheRequestOnceItIsUsed) {
    load(ads_scene());
    tw.step();
    const double origin = tw->time().time();
    enter("Volume A");
    enter("Volume A");  // a second entry does nothing
    enter("Volume B");  // several volumes in one interval: one show
    // The key is a flag and not a counter: three entries leave it at 1.
    EXPECT_EQ(papercloud(), 1);
    tw.run_for(5.01);
    EXPECT_EQ(papercloud(), 0);
    EXPECT_EQ(shows(), 1);
    EXPECT_TRUE(ads().full_screen_showing());
    EXPECT_EQ(logged_at("se pidio inter", origin), std::vector<double>{5.0});
    // The game is held while it shows: the clock stands until it is closed.
    const double held = tw->time().time();
    tw.run_for(1);
    EXPECT_EQ(tw->time().time(), held);
    ads().close_full_screen();
    tw.step();
    EXPECT_GT(tw->time().time(), held);

    // Another raise: the interstitial was used and none is ever requested again.
    tw.get<frontend::callerads>("Volume B").played = false;
    // The latch on Volume B was reset just above; with played still true this entry would do
    // nothing.
    enter("Volume B");
    tw.run_for(2.01);
    EXPECT_EQ(shows(), 1);
    EXPECT_TRUE(tw.logged("Interstitial is not ready yet."));
    // This line is logged for the refused attempt too, so it counts served requests and not shows.
    EXPECT_EQ(logged_at("se pidio inter", origin).size(), 2u);
    int creates = 0;
    for (const auto& c : ad_calls()) creates += c == "interstitial.create";
    EXPECT_EQ(creates, 1);
}

TEST_F(Ads, AFailedLoadLosesTheRequestAndTheBannerNeverShows) {
    ads().settings().fail_loads = true;
    load(ads_scene());
    tw.step();
    enter("Volume A");
    tw.run_for(5.01);
    // The key is cleared although nothing could be shown, so the raise is spent and not kept for a
    // later check.
    EXPECT_EQ(papercloud(), 0);
    const auto lines = tw.log_texts();
    const auto not_ready = std::find(lines.begin(), lines.end(), "Interstitial is not ready yet.");
    ASSERT_NE(not_ready, lines.end());
    EXPECT_EQ(*(not_ready + 1), "se pidio inter");
    EXPECT_EQ(shows(), 0);
    EXPECT_FALSE(tw->find("House banner"));
}

TEST_F(Ads, VrModeOnlyClearsTheKey) {
    load(ads_scene(true));
    tw.step();
    const double origin = tw->time().time();
    enter("Volume A");
    tw.run_for(7.01);
    EXPECT_TRUE(tw.logged("se mando a llamar el vrad"));
    // Exactly one time must be listed, so running on to 7 s may not log a second one.
    EXPECT_EQ(logged_at("se mostro vr", origin), std::vector<double>{5.0});
    EXPECT_EQ(papercloud(), 0);
    EXPECT_TRUE(ad_calls().empty());
    // Showing or hiding a banner that was never created does nothing.
    call("Ads", "admob", "ShowBanner");
    call("Ads", "admob", "HideBanner");
    call("Ads", "admob", "ShowInterstitial");
    EXPECT_TRUE(ad_calls().empty());
}

TEST_F(Ads, AKeyRaisedWithoutAdmobIsClearedByTheNextOnesFirstFrame) {
    core::set(tw->prefs(), core::keys::papercloud, 1);
    load(ads_scene());
    tw.step();
    EXPECT_EQ(papercloud(), 0);
    // Runs past the 5 s check, which would show an interstitial if the stale key had survived.
    tw.run_for(6);
    EXPECT_EQ(shows(), 0);
}

TEST_F(Ads, ABodyFallingThroughAVolumeRaisesTheKeyOnce) {
    load(ads_scene(false, true));
    tw.step();
    // Stops well before the 5 s check, so the raised key is still there to be read.
    tw.run_for(1.5);
    EXPECT_TRUE(tw.get<frontend::callerads>("Volume A").played);
    EXPECT_FALSE(tw.get<frontend::callerads>("Volume B").played);
    EXPECT_EQ(papercloud(), 1);
}

TEST_F(Ads, TimeScaleZeroHoldsTheStartSequenceAndTheChecks) {
    load(ads_scene());
    tw.step();
    tw->time().set_scale(0);
    // At normal speed 8 s would cover the whole start sequence and the first check.
    tw.run_for(8);
    EXPECT_TRUE(ad_calls().empty());
    tw->time().set_scale(1);
    // banner.create is due 1 s into the sequence, so seeing it now shows that the sequence resumes
    // and still gets there after the hold.
    tw.run_for(1.01);
    EXPECT_EQ(ad_calls().front(), "banner.create");
}

}  // namespace
}  // namespace dh::test
