// The three outputs: silence when no device opens, the device (OpenAL's null driver here), and
// the capture selected by the run options, written as a WAV file at shutdown. Also the trace.

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/platform/audio/audio_fixture.h"

namespace dh::test {
namespace {

/// Plays a 0.1 s clip in frame 5 and records is_playing in frames 1 to 14.
std::vector<bool> play_and_watch(TestWorld& tw) {
    // The source and the hook share one object, so the same path finds both.
    tw.load(R"({"objects": [{"name": "Src", "components": [{"type": "AudioSource"}, {"type": "TestFrameHook"}]}]})");
    AudioSource& src = tw.get<AudioSource>("Src");
    src.set_clip(sine_clip(500, 0.1, 0.3));
    std::vector<bool> seen(15, false);
    // The hook refers to locals of this function, so the world must not be stepped again after it
    // returns; the callers step no further.
    tw.get<FrameHook>("Src").fn = [&](std::uint64_t f) {
        if (f == 5) src.play();
        // Read after play(), so frame 5 itself already counts as playing. The bound keeps a longer
        // run from writing past the 15 slots.
        if (f < seen.size()) seen[f] = src.is_playing();
    };
    tw.step(14);
    return seen;
}

// A 0.1 s clip lasts 0.1 / 0.02 = 5 frames: started in frame 5, it plays in frames 5 to 9 and has
// ended by frame 10.
std::vector<bool> expected_watch() {
    std::vector<bool> v(15, false);
    for (int f = 5; f < 10; ++f) v[static_cast<std::size_t>(f)] = true;
    return v;
}

int warnings(TestWorld& tw) {
    int n = 0;
    for (const auto& l : tw->log().lines()) n += l.level == LogLevel::Warning ? 1 : 0;
    return n;
}

TEST(AudioBackend, WithoutADeviceTheGameRunsSilentAndSourcesStillReportPlaying) {
    TestWorld tw;
    register_audio_module();
    ComponentRegistry::instance().add<FrameHook>("TestFrameHook");
    AudioSettings s;
    // A name that matches no device makes the open fail, which is what leads to the silent
    // backend.
    s.device = "no such sound device";
    install_audio_module(tw.world(), s);
    AudioSystem& audio = *tw->subsystem<AudioSystem>();
    EXPECT_EQ(audio.backend(), AudioBackend::Silent);
    EXPECT_EQ(play_and_watch(tw), expected_watch());
    EXPECT_EQ(warnings(tw), 1);
    EXPECT_TRUE(tw.logged("audio: the sound device \"no such sound device\" could not be opened; the game runs on "
                          "without sound"));
    play_clip_at_point(tw.world(), sine_clip(300, 0.5, 0.5), {1, 2, 3}, 1.0f);
    // The 0.1 s clip ended well before frame 14, so the one voice left is the clip just played at
    // a point.
    EXPECT_EQ(audio.voice_count(), 1);
    // Still one warning: the failed device is reported once, not again for each sound that starts.
    EXPECT_EQ(warnings(tw), 1);
}

TEST(AudioBackend, TheNullDriverOpensAsADevice) {
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    // The variable has to be exactly "null"; with any other value the test could open real
    // hardware or none, so it is skipped.
    if (!drivers || std::string(drivers) != "null") GTEST_SKIP() << "needs ALSOFT_DRIVERS=null (the test programs set it unless told otherwise)";
    TestWorld tw;
    register_audio_module();
    ComponentRegistry::instance().add<FrameHook>("TestFrameHook");
    install_audio_module(tw.world(), AudioSettings{});
    AudioSystem& audio = *tw->subsystem<AudioSystem>();
    EXPECT_EQ(audio.backend(), AudioBackend::Device);
    EXPECT_FALSE(audio.device_name().empty());
    EXPECT_EQ(play_and_watch(tw), expected_watch());
    EXPECT_EQ(warnings(tw), 0);
}

// Binary mode keeps the bytes as they are on disk, and the empty braces stand for the
// end-of-stream iterator. A file that cannot be opened gives an empty vector, which the size check
// in the caller catches.
std::vector<char> read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

/// Runs a small scene with an --audio-out file for 30 frames and shuts the service down.
void run_capture(const std::filesystem::path& file) {
    TestWorld tw;
    register_audio_module();
    ComponentRegistry::instance().add<FrameHook>("TestFrameHook");
    AudioSettings s;
    s.output = AudioSettings::Output::Capture;
    s.capture_file = file;
    install_audio_module(tw.world(), s);
    // The noise layer has a fixed seed, so two runs can produce the same samples.
    tw.load(R"({"objects": [
        {"name": "Camera", "tag": "MainCamera"},
        {"name": "Src", "position": [2, 0, 1], "components": [
            {"type": "AudioSource", "spatial": "positional", "clip": "assets/sounds/footstep_wood_1.json"},
            {"type": "AudioSource", "clip": {"seed": 3, "layers": [{"type": "noise", "length": 0.3}], "peak": 0.2}},
            {"type": "TestFrameHook"}]}]})");
    // The list follows the order in the scene: 0 is the positional footstep, 1 the inline noise.
    auto sources = tw.object("Src").get_all<AudioSource>();
    tw.get<FrameHook>("Src").fn = [&](std::uint64_t f) {
        if (f == 2) sources[0]->play();
        if (f == 7) sources[1]->play();
        // Plays the noise clip through the positional source, so a one-shot with a raised scale is
        // part of the compared output too.
        if (f == 9) sources[0]->play_one_shot(sources[1]->clip(), 4.0f);
    };
    tw.step(30);
    // The capture is written out at shutdown, so this has to happen before the caller reads the
    // file.
    for (auto& s : tw->subsystems()) s->shutdown(tw.world());
}

TEST(AudioBackend, AudioOutWritesWhatWasHeardAsAWavFileByteForByteAlike) {
    TempDir dir;
    run_capture(dir / "a.wav");
    run_capture(dir / "b.wav");
    std::vector<char> a = read_all(dir / "a.wav"), b = read_all(dir / "b.wav");
    // The 44 bytes are a plain WAV header; with 30 × 960 × 4 = 115200 bytes of samples the file
    // comes to 115244. An assertion, because the checks below index into the samples.
    ASSERT_EQ(a.size(), 44u + 30u * kFrame * 4u);  // 30 frames of 0.02 s, stereo 16-bit
    EXPECT_TRUE(a == b);
    auto clip = read_wav_file(dir / "a.wav", "a.wav");
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->sample_rate(), kRate);
    EXPECT_DOUBLE_EQ(clip->length(), 0.6);
    Channel l{clip->samples(), 0}, r{clip->samples(), 1};
    // The step starts in frame 2 and is heard from sample frame 2 × 960 = 1920 on, so everything
    // before that is exact silence.
    EXPECT_EQ(l.peak(0, 2 * kFrame), 0.0);
    EXPECT_GT(r.peak(2 * kFrame, 3 * kFrame), 0.05);
    // The range stops at frame 7, where the unplaced noise joins in and would blur the difference.
    // The source sits at x = 2, to the right of a camera facing +z.
    EXPECT_GT(r.rms(2 * kFrame, 7 * kFrame), l.rms(2 * kFrame, 7 * kFrame));  // the step is on the right
}

TEST(AudioBackend, AnUnwritableAudioOutFileStopsTheRunBeforeItStarts) {
    TestWorld tw;
    AudioSettings s;
    s.output = AudioSettings::Output::Capture;
    s.capture_file = "/nonexistent-folder/out.wav";
    // The error has to come from the install call itself: no scene is loaded and no frame is
    // stepped here.
    try {
        install_audio_module(tw.world(), s);
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/out.wav"), std::string::npos) << e.what();
    }
}

TEST(AudioBackend, EverySoundThatStartsIsTraced) {
    AudioWorld w(R"({"name": "Room", "children": [{"name": "Src", "components": [{"type": "AudioSource", "volume": 0.3,
        "clip": {"layers": [{"type": "tone", "freq": 300, "length": 0.2}]}}]}]})");
    // Collects the "sound" events alone, so that other trace entries do not shift the indices
    // checked below.
    std::vector<nlohmann::json> events;
    w.world().trace().set_listener([&](const nlohmann::json& e) {
        if (e["event"] == "sound") events.push_back(e);
    });
    AudioSource& src = w.source("Room/Src");
    w.each_frame([&](std::uint64_t f) {
        if (f == 2) src.play();
        if (f == 3) src.play_one_shot(sine_clip(900, 0.1, 0.3), 5.0f);
        if (f == 4) src.play_one_shot(sine_clip(900, 0.1, 0.3), 50.0f);
    });
    w.step(5);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["source"], "Room/Src");
    EXPECT_EQ(events[0]["index"], 0);
    EXPECT_EQ(events[0]["volume"], 0.3);  // the float written as it reads
    EXPECT_EQ(events[0]["frame"], 2);
    EXPECT_TRUE(events[0]["clip"].get<std::string>().starts_with("{"));  // an inline recipe names itself
    EXPECT_EQ(events[1]["clip"], "test:sine 900");
    // A one-shot's scale multiplies the source's volume, 0.3 × 5 = 1.5, and the result may go
    // above 1.
    EXPECT_EQ(events[1]["volume"], 1.5);
    EXPECT_EQ(events[2]["volume"], 2.4);  // 0.3 × the largest scale, 8
}

TEST(AudioBackend, TheTraceNamesTheSourceAmongItsObjectsAndTheVolumeItIsHeardAt) {
    AudioWorld w;
    std::vector<nlohmann::json> events;
    w.world().trace().set_listener([&](const nlohmann::json& e) {
        if (e["event"] == "sound") events.push_back(e);
    });
    // Loaded after the listener is set, so that the play_on_awake sound is caught. The scene
    // brings its own "Hook" because each_frame looks that object up by name.
    w.tw().load(R"({"objects": [{"name": "Camera", "tag": "MainCamera"}, {"name": "Hook", "components": [{"type": "TestFrameHook"}]},
        {"name": "Sounds", "children": [{"name": "footsteps", "components": [
            {"type": "AudioSource", "volume": 0.5},
            {"type": "AudioSource", "volume": 0.8},
            {"type": "AudioSource", "volume": 0.7, "play_on_awake": true,
             "clip": {"layers": [{"type": "tone", "freq": 200, "length": 0.5}]}}]}]}]})");
    auto sources = w.object("Sounds/footsteps").get_all<AudioSource>();
    auto step_clip = sine_clip(600, 0.2, 0.3);
    sources[0]->set_clip(step_clip);
    sources[1]->set_clip(step_clip);
    w.each_frame([&](std::uint64_t f) {
        if (f == 2) {
            // Played, then given its volume in the same frame (as the breathing does): heard at 0.25.
            sources[1]->play();
            sources[1]->set_volume(0.25f);
        }
        if (f == 3) {
            // The scale stays with the one-shot while the volume is taken later: the trace shows
            // 0.3 × 2 = 0.6, not 0.5 × 2 = 1.
            sources[0]->play_one_shot(step_clip, 2.0f);
            sources[0]->set_volume(0.3f);
        }
        if (f == 4) {
            sources[0]->play();
            sources[0]->stop();  // never heard
        }
    });
    w.step(5);
    // A sound started between steps is traced under the frame that last ran, here 5, and still
    // picks up the volume set after it.
    sources[1]->play_one_shot(step_clip, 1.0f);  // between frames 5 and 6
    sources[1]->set_volume(0.5f);
    w.step(2);
    // The 0.5 s clip from the scene load lasts 25 frames and is still playing; playing it again
    // counts as a new start and gives a second event.
    sources[2]->play();  // between frames 7 and 8, volume unchanged
    w.step();

    // `index` is the source's place among the AudioSources of its object. The sound stopped within
    // frame 4 has no row.
    struct Expected {
        std::uint64_t frame;
        int index;
        double volume;
    };
    // The scene load's play_on_awake is frame 0.
    const Expected expected[] = {{0, 2, 0.7}, {2, 1, 0.25}, {3, 0, 0.6}, {5, 1, 0.5}, {7, 2, 0.7}};
    // The loop below indexes `expected` by event, so the counts must agree before it runs.
    ASSERT_EQ(events.size(), std::size(expected));
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(events[i].dump());
        EXPECT_EQ(events[i]["frame"], expected[i].frame);
        EXPECT_DOUBLE_EQ(events[i]["t"].get<double>(), 0.02 * static_cast<double>(expected[i].frame));
        EXPECT_EQ(events[i]["source"], "Sounds/footsteps");
        EXPECT_EQ(events[i]["index"], expected[i].index);
        EXPECT_EQ(events[i]["volume"], expected[i].volume);
    }
}

}  // namespace
}  // namespace dh::test
