// Captions of captioned sounds: what shows, for how long, from which side, and when not at all.

#include "platform/audio/synth.h"
#include "platform/scene/captions.h"
#include "tests/platform/audio/audio_fixture.h"

namespace dh::test {
namespace {

std::shared_ptr<AudioClip> captioned(double seconds, const std::string& caption) {
    auto c = sine_clip(300, seconds, 0.2);
    c->caption = caption;
    return c;
}

// Asks for the lines at the world's current time, so captions that have run out by then are left
// out.
std::vector<std::string> showing(AudioWorld& w) {
    std::vector<std::string> out;
    for (const auto& l : Captions::of(w.world()).lines(w.world().time().time())) out.push_back(l.text);
    return out;
}

// With the camera at the origin facing +z, z = 4 is in front of the listener and z = -4 behind.
// "Flat" has no spatial setting, and "Named" carries a caption of its own.
constexpr const char* kSources = R"(
    {"name": "Flat", "components": [{"type": "AudioSource"}]},
    {"name": "Ahead", "position": [0, 0, 4], "components": [{"type": "AudioSource", "spatial": "positional"}]},
    {"name": "Behind", "position": [1, 0, -4], "components": [{"type": "AudioSource", "spatial": "positional"}]},
    {"name": "Named", "components": [{"type": "AudioSource", "caption": "[the radio hisses]"}]})";

TEST(Captions, ShowForTheSoundsLengthButAtLeastOneAndAHalfSeconds) {
    AudioWorld w(kSources);
    w.step();
    w.source("Flat").play_one_shot(captioned(3.0, "[a door creaks]"));
    w.source("Ahead").play_one_shot(captioned(0.2, "[a key drops]"));
    w.step();
    EXPECT_EQ(showing(w), (std::vector<std::string>{"[a door creaks]", "[a key drops]"}));  // stacked, oldest first
    // About 1.42 s after the start: the 0.2 s key sound is over, but its caption is held for 1.5
    // s.
    w.tw().run_for(1.4);
    EXPECT_EQ(showing(w).size(), 2u);
    // About 1.62 s: the key's minimum has passed, while the door's caption lasts the clip's full 3
    // s.
    w.tw().run_for(0.2);
    EXPECT_EQ(showing(w), std::vector<std::string>{"[a door creaks]"});
    // About 3.12 s, just past the end of the door's clip.
    w.tw().run_for(1.5);
    EXPECT_TRUE(showing(w).empty());
}

TEST(Captions, ASoundBehindTheListenerSaysSoAndARepeatDoesNotStack) {
    AudioWorld w(kSources);
    w.step();
    auto steps = captioned(0.3, "[footsteps]");
    w.source("Behind").play_one_shot(steps);
    // Same source and same text as the line above, so the two share one caption. The flat source's
    // text lacks the "behind you" prefix and therefore gets its own line.
    w.source("Behind").play_one_shot(steps);
    w.source("Flat").play_one_shot(steps);  // not placed in space: never behind
    w.step();
    EXPECT_EQ(showing(w), (std::vector<std::string>{"[behind you] footsteps", "[footsteps]"}));
    // Turned round, the same sound is ahead.
    w.object("Camera").placement().set_local_euler_angles({0, 180, 0});
    w.step();
    // Two seconds outlast the 1.5 s minimum, so the earlier captions are gone and cannot be
    // mistaken for the new one.
    w.tw().run_for(2);
    w.source("Behind").play_one_shot(steps);
    w.step();
    EXPECT_EQ(showing(w), std::vector<std::string>{"[footsteps]"});
}

TEST(Captions, TheSourcesOwnCaptionWinsAndSubtitlesOffShowNothing) {
    AudioWorld w(kSources);
    w.step();
    w.source("Named").play_one_shot(captioned(0.5, "[static]"));
    w.source("Flat").play_one_shot(sine_clip(200, 0.5, 0.2));  // no caption at all
    w.step();
    EXPECT_EQ(showing(w), std::vector<std::string>{"[the radio hisses]"});
    // The radio's caption still has most of its 1.5 s to run, so the empty list comes from the
    // switch and not from expiry.
    Captions::of(w.world()).set_enabled(false);
    EXPECT_TRUE(showing(w).empty());
}

TEST(Captions, ALoopingSoundKeepsItsCaptionUpUntilItStops) {
    AudioWorld w(kSources);
    w.step();
    AudioSource& src = w.source("Flat");
    src.set_loop(true);
    src.set_clip(captioned(0.4, "[a baby cries]"));
    src.play();
    // Three seconds is far beyond both the 0.4 s clip and the 1.5 s minimum; looping is what keeps
    // the caption up.
    w.tw().run_for(3);
    EXPECT_EQ(showing(w), std::vector<std::string>{"[a baby cries]"});
    src.stop();
    // After the stop the caption may linger for the minimum time, so the wait is a little over 1.5
    // s.
    w.tw().run_for(1.6);
    EXPECT_TRUE(showing(w).empty());
}

TEST(Captions, ComeWithTheAudioModuleSoNoneIsAddedWhileAFrameRuns) {
    // A trigger callback runs inside the physics step, while the frame walks the subsystems.
    AudioWorld w;
    // Nothing in this test has called Captions::of, so a non-null result means the subsystem was
    // there once the world was set up.
    EXPECT_NE(w.world().subsystem<Captions>(), nullptr);
}

TEST(Captions, RecipesCarryTheirCaption) {
    // The extra pair of braces round the layer makes "layers" an array holding one object.
    nlohmann::json recipe = {{"caption", "[a baby cries]"}, {"length", 0.1},
                             {"layers", {{{"type", "tone"}, {"freq", 440}}}}};
    EXPECT_EQ(synthesize_clip(recipe, "baby.json")->caption, "[a baby cries]");
    // A number in place of the text must be refused, with the name passed in and the JSON pointer
    // of the field in the message.
    recipe["caption"] = 3;
    try {
        synthesize_clip(recipe, "baby.json");
        FAIL() << "accepted";
    } catch (const AssetError& e) {
        EXPECT_EQ(std::string(e.what()), "baby.json: /caption: expected a string");
    }
}

}  // namespace
}  // namespace dh::test
