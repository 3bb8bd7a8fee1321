/*
 * Checks a fader that keeps a music source silent for 4 s, starts it at volume 0 and raises it to
 * 0.7. Its mode goes from 0 while waiting to 1 while rising and -1 when done. Tests step the world
 * and compare volumes with sums made in the same float steps. They also cover a stopped clock and
 * a fader with no source set.
 */
#include <gtest/gtest.h>

#include "core/MusicController.h"
#include "platform/audio/audio_source.h"
#include "tests/core/core_fixture.h"

namespace dh::test {
namespace {

// A float, so that the volumes added up below round as the game's do.
constexpr float kDt = 0.02f;

// The source plays on awake and loops: the fader must silence it first.
constexpr const char* kMusicScene = R"({"objects": [
    {"name": "Music", "components": [
        {"type": "AudioSource", "clip": "assets/sounds/heartbeat.json", "loop": true, "play_on_awake": true,
         "volume": 1},
        {"type": "MusicController", "music": "Music"}]}]})";

// The source and its fader sit on the same object, so both accessors look up "Music".
class MusicControllerTest : public CoreTest {
protected:
    void SetUp() override { tw.load(kMusicScene); }
    AudioSource& music() { return tw.get<AudioSource>("Music"); }
    core::MusicController& fader() { return tw.get<core::MusicController>("Music"); }
    /// Frames until the music starts: its 4 s timer counted down in float steps below 0.
    static int start_frame() { return frames_to_fall(4, 1, kDt, 0, false); }
};

TEST_F(MusicControllerTest, SilentForFourSecondsThenRisesToPointThirtyFiveAfterThirtyFiveMore) {
    tw.step();
    EXPECT_FALSE(music().is_playing());
    EXPECT_EQ(music().volume(), 0.0f);
    EXPECT_EQ(fader().mode, 0);
    // With the frame above this makes one less than the start frame, the last moment at which
    // silence is still due.
    tw.step(start_frame() - 2);
    EXPECT_FALSE(music().is_playing());
    EXPECT_GE(tw->time().time(), 4.0 - kDt);
    // Starts at volume 0 in the frame in which the timer runs out.
    tw.step();
    EXPECT_TRUE(music().is_playing());
    EXPECT_EQ(music().volume(), 0.0f);
    EXPECT_EQ(fader().mode, 1);
    // 35 s more: 0.01 a second added in float steps of the frame time.
    float expected = 0;
    // 1750 frames of 0.02 s are 35 s, and each adds 0.0002, which gives 0.35.
    for (int i = 0; i < 1750; ++i) {
        tw.step();
        expected += 0.01f * kDt;
    }
    // Exact against the summed value; the line after it allows for the rounding that the sum
    // gathers on the way to 0.35.
    EXPECT_EQ(music().volume(), expected);
    EXPECT_NEAR(music().volume(), 0.35f, 1e-4f);
    EXPECT_TRUE(music().is_playing());
}

TEST_F(MusicControllerTest, ReachesExactlyPointSevenSeventySecondsAfterItsStartAndStaysThere) {
    tw.step(start_frame());
    ASSERT_EQ(fader().mode, 1);
    float expected = 0;
    int frames = 0;
    // Runs until the fader itself leaves mode 1, so the number of frames is measured and not
    // assumed.
    while (fader().mode == 1) {
        tw.step();
        ++frames;
        expected += 0.01f * kDt;
        ASSERT_LE(music().volume(), 0.7f);
        // In the last step the plain sum can reach or pass 0.7 while the volume is capped, so the
        // exact match is only asked for below that.
        if (expected < 0.7f) {
            ASSERT_EQ(music().volume(), expected) << "frame " << frames;
        }
    }
    EXPECT_EQ(fader().mode, -1);
    EXPECT_EQ(music().volume(), 0.7f);
    // 0.7 / 0.0002 is 3500 frames, or 70 s, with two frames allowed for float drift.
    EXPECT_NEAR(frames * kDt, 70.0, 2 * kDt);
    tw.run_for(10);
    EXPECT_EQ(music().volume(), 0.7f);
    EXPECT_EQ(fader().mode, -1);
}

TEST_F(MusicControllerTest, TheFadeHaltsWhileTheTimeScaleIsZero) {
    // 100 frames are 2 s, so the clock stops halfway through the 4 s countdown.
    tw.step(100);
    tw->time().set_scale(0);
    tw.run_for(10);
    EXPECT_FALSE(music().is_playing());
    EXPECT_EQ(fader().mode, 0);
    tw->time().set_scale(1);
    // The frames left of the countdown plus 10 of the rise. Those run at scale 0 do not count,
    // which is what this sum proves.
    tw.step(start_frame() + 10 - 100);
    EXPECT_TRUE(music().is_playing());
    // About 0.002 after 10 steps: above 0, so a fade that went on or was reset would show.
    const float v = music().volume();
    tw->time().set_scale(0);
    tw.step(100);
    EXPECT_EQ(music().volume(), v);
}

// The fader has no source set, and it must not pick up the playing one on "Radio" instead.
TEST_F(MusicControllerTest, WithoutAMusicSourceNothingPlaysAndFramesGoOn) {
    tw.load(R"({"objects": [
        {"name": "Radio", "components": [
            {"type": "AudioSource", "clip": "assets/sounds/heartbeat.json", "loop": true, "play_on_awake": true}]},
        {"name": "Music", "components": [{"type": "MusicController"}]}]})");
    // Longer than the countdown, so the missing source is met both at the first frame and when the
    // music would start.
    tw.run_for(6);
    EXPECT_TRUE(tw.logged("missing reference in MusicController.on_first_frame on \"Music\": music"));
    EXPECT_EQ(fader().mode, 1);  // the countdown ran; only the source is missing
    EXPECT_TRUE(tw.get<AudioSource>("Radio").is_playing());
}

}  // namespace
}  // namespace dh::test
