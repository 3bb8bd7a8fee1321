// What the captured mix holds when sources play, stop, overlap and change: timing to the
// sample, levels, one-shots, volume scales and the limiter, and is-playing in game time.

#include "tests/platform/audio/audio_fixture.h"
#include "platform/scene/ref.h"

namespace dh::test {
namespace {

constexpr const char* kFlatSource = R"({"name": "Src", "components": [{"type": "AudioSource"}]})";

TEST(AudioPlayback, ClipStartedInAFrameIsHeardFromThatFrameAtItsLevel) {
    AudioWorld w(kFlatSource);
    AudioSource& src = w.source("Src");
    src.set_clip(sine_clip(1000, 0.1, 0.5));
    src.set_volume(0.5f);
    w.at_frame(10, [&] { src.play(); });
    w.step(20);
    w.audio().shutdown(w.world());

    // Frame 10 reads 0.2 s on the clock: the sound starts at sample 0.2 × 48000 and lasts 0.1 s.
    const std::size_t start = 10 * kFrame, end = start + 4800;
    for (Channel c : {w.left(), w.right()}) {
        EXPECT_EQ(c.peak(0, start), 0.0);
        EXPECT_EQ(c.onset(0.0), start + 1);  // a sine's first sample is 0
        EXPECT_NEAR(c.rms(start + 100, end - 100), 0.5 * 0.5 * kCentreGain / std::sqrt(2.0), 0.002);
        EXPECT_NEAR(c.tone(1000, start, end), 0.5 * 0.5 * kCentreGain, 0.003);
        EXPECT_LT(c.peak(end + 64, c.frames()), 1e-3);  // ended with the clip
    }
    EXPECT_EQ(w.audio().captured_frames(), 20u * kFrame);
}

TEST(AudioPlayback, SoundsPlayedAsTheSceneLoadsStartWithTheScene) {
    AudioWorld w(R"({"name": "Src", "components": [
        {"type": "AudioSource", "clip": {"layers": [{"type": "tone", "freq": 600, "length": 0.1}], "peak": 0.5},
         "play_on_awake": true}]})");
    AudioSource& src = w.source("Src");
    std::vector<bool> seen(12, false);
    w.each_frame([&](std::uint64_t f) { seen[f] = src.is_playing(); });
    w.step(11);
    w.audio().shutdown(w.world());
    // Loaded at clock 0, before frame 1: heard from sample 0 for 0.1 s, playing in frames 1 to 4.
    EXPECT_EQ(w.left().onset(0.0), 1u);  // a sine's first sample is 0
    EXPECT_NEAR(w.left().tone(600, 0, 4800), 0.5 * kCentreGain, 0.01);
    EXPECT_LT(w.left().peak(4800 + 64, w.left().frames()), 1e-3);
    for (std::uint64_t f = 1; f < 12; ++f) EXPECT_EQ(seen[f], f < 5) << "frame " << f;
}

TEST(AudioPlayback, IsPlayingFromPlayUntilTheClipEndsInGameTime) {
    AudioWorld w(kFlatSource);
    AudioSource& src = w.source("Src");
    src.set_clip(sine_clip(500, 0.1, 0.3));
    std::vector<bool> seen(30, false);
    w.each_frame([&](std::uint64_t f) {
        if (f == 5) src.play();
        seen[f] = src.is_playing();
    });
    w.step(29);
    // 0.1 s = five frames of 0.02 s: playing in frames 5 to 9, over in frame 10.
    for (std::uint64_t f = 1; f < 30; ++f) EXPECT_EQ(seen[f], f >= 5 && f < 10) << "frame " << f;
}

TEST(AudioPlayback, PitchChangesHowLongAClipPlays) {
    AudioWorld w(kFlatSource);
    AudioSource& src = w.source("Src");
    src.set_clip(sine_clip(500, 0.2, 0.3));
    src.set_pitch(2.0f);
    std::vector<bool> seen(30, false);
    w.each_frame([&](std::uint64_t f) {
        if (f == 5) src.play();
        seen[f] = src.is_playing();
    });
    w.step(29);
    for (std::uint64_t f = 1; f < 30; ++f) EXPECT_EQ(seen[f], f >= 5 && f < 10) << "frame " << f;
    EXPECT_NEAR(w.left().tone(1000, 5 * kFrame, 10 * kFrame), 0.3 * kCentreGain, 0.01);
    EXPECT_LT(w.left().peak(10 * kFrame + 64, 30 * kFrame), 1e-3);
}

TEST(AudioPlayback, StopSilencesAtOnceAndEndsIsPlaying) {
    AudioWorld w(kFlatSource);
    AudioSource& src = w.source("Src");
    src.set_clip(sine_clip(700, 2.0, 0.4));
    std::vector<bool> seen(40, false);
    w.each_frame([&](std::uint64_t f) {
        if (f == 5) src.play();
        if (f == 15) src.stop();
        seen[f] = src.is_playing();
    });
    w.step(39);
    EXPECT_TRUE(seen[14]);
    EXPECT_FALSE(seen[15]);
    EXPECT_FALSE(seen[30]);
    Channel l = w.left();
    EXPECT_GT(l.rms(14 * kFrame, 15 * kFrame), 0.1);
    EXPECT_LT(l.peak(15 * kFrame + 128, l.frames()), 1e-3);  // a short fade-out, then nothing
}

TEST(AudioPlayback, PlayAgainRestartsFromTheStart) {
    AudioWorld w(kFlatSource);
    AudioSource& src = w.source("Src");
    src.set_clip(sine_clip(600, 0.3, 0.4));
    std::vector<bool> seen(40, false);
    w.each_frame([&](std::uint64_t f) {
        if (f == 5 || f == 15) src.play();
        seen[f] = src.is_playing();
    });
    w.step(39);
    // Restarted at frame 15, it runs 15 more frames, to frame 29.
    EXPECT_TRUE(seen[29]);
    EXPECT_FALSE(seen[30]);
    EXPECT_EQ(w.audio().voice_count(), 0);
}

TEST(AudioPlayback, LoopingClipPlaysOnUntilStopped) {
    AudioWorld w(kFlatSource);
    AudioSource& src = w.source("Src");
    src.set_clip(sine_clip(500, 0.1, 0.3));
    src.set_loop(true);
    w.at_frame(2, [&] { src.play(); });
    w.step(40);
    EXPECT_TRUE(src.is_playing());
    EXPECT_NEAR(w.left().rms(30 * kFrame, 40 * kFrame), 0.3 * kCentreGain / std::sqrt(2.0), 0.003);
    src.stop();
    EXPECT_FALSE(src.is_playing());
}

TEST(AudioPlayback, OneShotsOverlapEachOtherAndWhatTheSourcePlays) {
    AudioWorld w(kFlatSource);
    AudioSource& src = w.source("Src");
    src.set_clip(sine_clip(400, 1.0, 0.2));
    auto a = sine_clip(1000, 0.4, 0.2), b = sine_clip(1500, 0.4, 0.2);
    w.each_frame([&](std::uint64_t f) {
        if (f == 1) src.play();
        if (f == 5) src.play_one_shot(a, 1.0f);
        if (f == 10) src.play_one_shot(b, 1.0f);
    });
    w.step(40);
    Channel l = w.left();
    const double level = 0.2 * kCentreGain;
    // Frames 10 to 25: the clip and both one-shots at once, each at its own level.
    EXPECT_NEAR(l.tone(400, 10 * kFrame, 25 * kFrame), level, 0.005);
    EXPECT_NEAR(l.tone(1000, 10 * kFrame, 25 * kFrame), level, 0.005);
    EXPECT_NEAR(l.tone(1500, 10 * kFrame, 25 * kFrame), level, 0.005);
    // The first one-shot ends at frame 25, the second at 30; the clip plays on to frame 51.
    EXPECT_LT(l.tone(1000, 26 * kFrame, 30 * kFrame), 0.002);
    EXPECT_NEAR(l.tone(1500, 26 * kFrame, 30 * kFrame), level, 0.005);
    EXPECT_NEAR(l.tone(400, 31 * kFrame, 40 * kFrame), level, 0.005);
}

TEST(AudioPlayback, OneShotKeepsTheSourcePlayingAndStopEndsItToo) {
    AudioWorld w(kFlatSource);
    AudioSource& src = w.source("Src");
    auto shot = sine_clip(800, 1.0, 0.3);
    w.at_frame(3, [&] { src.play_one_shot(shot, 1.0f); });
    w.step(10);
    EXPECT_TRUE(src.is_playing());
    src.play_one_shot(shot, 1.0f);
    EXPECT_EQ(w.audio().voice_count(), 2);
    // An empty clip is a missing reference, which ends the asking hook; nothing starts.
    try {
        src.play_one_shot(nullptr, 1.0f);
        ADD_FAILURE() << "an empty one-shot clip was taken";
    } catch (const MissingReference& e) {
        EXPECT_STREQ(e.label, "one-shot clip on \"Src\"");
    }
    try {
        play_clip_at_point(w.world(), nullptr, Vec3(0), 1.0f);
        ADD_FAILURE() << "an empty point clip was taken";
    } catch (const MissingReference& e) {
        EXPECT_STREQ(e.label, "clip of a point sound");
    }
    EXPECT_EQ(w.audio().voice_count(), 2);
    src.stop();
    EXPECT_FALSE(src.is_playing());
    EXPECT_EQ(w.audio().voice_count(), 0);
}

TEST(AudioPlayback, VolumeScalesAboveOneAreHonouredUpToTheLimit) {
    struct Case {
        float scale;
        double gain;
    };
    for (Case c : {Case{1, 1}, Case{3, 3}, Case{7, 7}, Case{20, kMaxVolumeScale}, Case{-2, 0}}) {
        AudioWorld w(kFlatSource);
        AudioSource& src = w.source("Src");
        src.set_volume(0.5f);
        auto quiet = sine_clip(1000, 0.3, 0.02);
        w.at_frame(2, [&] { src.play_one_shot(quiet, c.scale); });
        w.step(12);
        EXPECT_NEAR(w.left().tone(1000, 3 * kFrame, 12 * kFrame), 0.02 * 0.5 * c.gain * kCentreGain, 0.002)
            << "scale " << c.scale;
    }
}

TEST(AudioPlayback, LoudOverlapsAreLimitedBelowFullScaleAndTheQuietBedKeepsItsLevel) {
    AudioWorld w(kFlatSource);
    AudioSource& src = w.source("Src");
    src.set_clip(sine_clip(440, 4.0, 0.3));
    // Several loud one-shots at once at the scripted events' scales, far above full scale.
    w.each_frame([&](std::uint64_t f) {
        if (f == 2) src.play();
        if (f == 40) {
            src.play_one_shot(sine_clip(300, 0.5, 0.9), 5.0f);
            src.play_one_shot(sine_clip(300, 0.5, 0.9), 7.0f);
            src.play_one_shot(sine_clip(300, 0.5, 0.9), 5.0f);
        }
    });
    w.step(120);
    for (Channel c : {w.left(), w.right()}) {
        // No sample reaches the rail: the limiter stops the peaks 1 dB short of full scale.
        EXPECT_LT(c.peak(0, c.frames()), 0.9);
        // What plays below the limit keeps its level before the burst, and is back within
        // about 1 dB a second after it (the library's limiter recovers, then settles slowly).
        EXPECT_NEAR(c.tone(440, 5 * kFrame, 38 * kFrame), 0.3 * kCentreGain, 0.003);
        const double before = c.rms(5 * kFrame, 38 * kFrame);
        EXPECT_GT(c.rms(95 * kFrame, 118 * kFrame), 0.9 * before);
        EXPECT_LT(c.rms(95 * kFrame, 118 * kFrame), 1.2 * before);
        // The burst is turned down, not squared off: loud, and the sine keeps its shape.
        EXPECT_GT(c.rms(45 * kFrame, 60 * kFrame), 0.5);
        double fundamental = c.tone(300, 45 * kFrame, 60 * kFrame);
        EXPECT_LT(c.tone(900, 45 * kFrame, 60 * kFrame), 0.02 * fundamental);
    }
}

TEST(AudioPlayback, VolumeChangesReachWhatIsAlreadyPlaying) {
    AudioWorld w(kFlatSource);
    AudioSource& src = w.source("Src");
    src.set_clip(sine_clip(1000, 1.0, 0.4));
    w.each_frame([&](std::uint64_t f) {
        if (f == 2) src.play();
        if (f == 20) src.set_volume(0.25f);
    });
    w.step(40);
    Channel l = w.left();
    EXPECT_NEAR(l.tone(1000, 5 * kFrame, 19 * kFrame), 0.4 * kCentreGain, 0.004);
    EXPECT_NEAR(l.tone(1000, 21 * kFrame, 40 * kFrame), 0.1 * kCentreGain, 0.002);
}

TEST(AudioPlayback, SetClipStopsTheOldClipButNotOneShots) {
    AudioWorld w(kFlatSource);
    AudioSource& src = w.source("Src");
    src.set_clip(sine_clip(500, 1.0, 0.3));
    w.at_frame(2, [&] {
        src.play();
        src.play_one_shot(sine_clip(900, 1.0, 0.3));
    });
    w.step(5);
    src.set_clip(sine_clip(1200, 1.0, 0.3));
    w.step(10);
    Channel l = w.left();
    EXPECT_LT(l.tone(500, 8 * kFrame, 15 * kFrame), 0.002);
    EXPECT_GT(l.tone(900, 8 * kFrame, 15 * kFrame), 0.1);
    EXPECT_LT(l.tone(1200, 8 * kFrame, 15 * kFrame), 0.002);  // set_clip does not start it
    EXPECT_TRUE(src.is_playing());
}

TEST(AudioPlayback, SwitchingTheObjectOffStopsItsSoundAndPlayOnAwakePlaysOnEnable) {
    AudioWorld w(R"({"name": "Src", "active": false, "components": [
        {"type": "AudioSource", "clip": {"layers": [{"type": "tone", "freq": 600, "length": 2}], "peak": 0.5},
         "play_on_awake": true, "loop": true}]})");
    SceneObject& obj = w.object("Src");
    AudioSource& src = w.source("Src");
    w.each_frame([&](std::uint64_t f) {
        if (f == 5) obj.set_active(true);
        if (f == 15) obj.set_active(false);
    });
    w.step(4);
    EXPECT_FALSE(src.is_playing());
    w.step(1);
    EXPECT_TRUE(src.is_playing());
    w.step(20);
    EXPECT_FALSE(src.is_playing());
    Channel l = w.left();
    EXPECT_EQ(l.onset(0.0), 5u * kFrame + 1);
    EXPECT_NEAR(l.tone(600, 6 * kFrame, 14 * kFrame), 0.5 * kCentreGain, 0.01);
    EXPECT_LT(l.peak(15 * kFrame + 128, l.frames()), 1e-3);
    // A disabled source does not play when asked.
    src.play();
    EXPECT_FALSE(src.is_playing());
}

TEST(AudioPlayback, PausedAtTimeScaleZeroExceptSourcesThatIgnorePause) {
    AudioWorld w(R"({"name": "Game", "components": [{"type": "AudioSource"}]},
                    {"name": "Menu", "components": [{"type": "AudioSource", "ignore_pause": true}]})");
    AudioSource& game = w.source("Game");
    AudioSource& menu = w.source("Menu");
    game.set_clip(sine_clip(500, 0.3, 0.3));
    menu.set_clip(sine_clip(1500, 0.3, 0.3));
    std::vector<bool> game_playing(60, false);
    w.each_frame([&](std::uint64_t f) {
        if (f == 2) {
            game.play();
            menu.play();
        }
        if (f == 6) w.world().time().set_scale(0);
        if (f == 30) w.world().time().set_scale(1);
        game_playing[f] = game.is_playing();
    });
    w.step(59);
    Channel l = w.left();
    // The game sound played frames 2 to 6, was held during the pause and plays its last
    // 0.22 s from frame 30: it ends in frame 41.
    EXPECT_GT(l.tone(500, 3 * kFrame, 6 * kFrame), 0.1);
    EXPECT_LT(l.tone(500, 8 * kFrame, 29 * kFrame), 0.002);
    EXPECT_GT(l.tone(500, 31 * kFrame, 40 * kFrame), 0.1);
    EXPECT_TRUE(game_playing[20]);
    EXPECT_TRUE(game_playing[40]);
    EXPECT_FALSE(game_playing[41]);
    // The menu sound ignored the pause and ended on time, at frame 17.
    EXPECT_GT(l.tone(1500, 8 * kFrame, 16 * kFrame), 0.1);
    EXPECT_LT(l.tone(1500, 18 * kFrame, 59 * kFrame), 0.002);
}

}  // namespace
}  // namespace dh::test
