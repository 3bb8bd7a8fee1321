// Clips from files: WAV in its common sample formats, Ogg Vorbis, and the errors a broken or
// missing file gives, directly and through a scene's clip field.

#include <cstring>
#include <fstream>

#include "platform/scene/scene_file.h"
#include "tests/platform/audio/audio_fixture.h"

namespace dh::test {
namespace {

/// A WAV file with a hand-made header: format tag, bits, channels and raw sample bytes.
void write_raw_wav(const std::filesystem::path& p, int format, int bits, int channels, int rate,
                   const std::vector<unsigned char>& data) {
    // WAV numbers are little-endian, so the lowest byte goes first: 16 becomes 10 00 00 00 in hex.
    auto u32 = [](std::vector<unsigned char>& b, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto u16 = [](std::vector<unsigned char>& b, std::uint16_t v) {
        b.push_back(static_cast<unsigned char>(v));
        b.push_back(static_cast<unsigned char>(v >> 8));
    };
    std::vector<unsigned char> b;
    for (char c : std::string("RIFF")) b.push_back(static_cast<unsigned char>(c));
    // The RIFF size counts everything after this field: 4 for "WAVE", 24 for the fmt chunk and 8
    // for the data header make 36, and the LIST chunk adds 12. Two data bytes give 50, in a file
    // of 58 bytes. A chunk added here must be added to this sum.
    u32(b, static_cast<std::uint32_t>(36 + data.size() + 12));
    for (char c : std::string("WAVE")) b.push_back(static_cast<unsigned char>(c));
    // It stands before the fmt chunk, so a reader that expects fmt at a fixed offset fails; it has
    // to step over chunks by their size.
    for (char c : std::string("LIST")) b.push_back(static_cast<unsigned char>(c));  // a chunk to skip
    u32(b, 4);
    for (char c : std::string("INFO")) b.push_back(static_cast<unsigned char>(c));
    for (char c : std::string("fmt ")) b.push_back(static_cast<unsigned char>(c));
    // Size of the fmt body that follows: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    u32(b, 16);
    u16(b, static_cast<std::uint16_t>(format));
    u16(b, static_cast<std::uint16_t>(channels));
    u32(b, static_cast<std::uint32_t>(rate));
    // Bytes per second, multiplied out before the division by 8 so that sample sizes under a byte
    // keep their value: 48000 × 1 × 4 / 8 = 24000.
    u32(b, static_cast<std::uint32_t>(rate * channels * bits / 8));
    u16(b, static_cast<std::uint16_t>(channels * bits / 8));
    u16(b, static_cast<std::uint16_t>(bits));
    for (char c : std::string("data")) b.push_back(static_cast<unsigned char>(c));
    u32(b, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // caller reads it.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

TEST(AudioClipFiles, WavSampleFormatsReadAsSixteenBit) {
    TempDir dir;
    // Floats are scaled by 32767 and rounded: 0.5 gives 16383.5 and so 16384, 0.25 gives 8191.75
    // and so 8192, and -1 gives -32767, one short of the lowest 16-bit value.
    float f[] = {0.5f, -1.0f, 0.25f};
    std::vector<unsigned char> float_bytes(sizeof f);
    // Copies the floats in the machine's own byte order, which matches WAV on a little-endian
    // machine.
    std::memcpy(float_bytes.data(), f, sizeof f);
    struct Case {
        const char* name;
        int format, bits, channels;
        std::vector<unsigned char> data;
        std::vector<std::int16_t> expect;
    };
    // Format 1 is PCM and 3 is float. Eight-bit samples are unsigned around 128: (255 - 128) × 256
    // = 32512 and (0 - 128) × 256 = -32768. Wider samples keep their top 16 bits: the 24-bit bytes
    // ff 34 12 are 0x1234ff and become 0x1234. The stereo bytes cc ed are 0xedcc, which is -0x1234
    // as a signed value.
    const Case cases[] = {
        {"8-bit", 1, 8, 1, {128, 255, 0}, {0, 32512, -32768}},
        {"16-bit stereo", 1, 16, 2, {0x34, 0x12, 0xcc, 0xed}, {0x1234, -0x1234}},
        {"24-bit", 1, 24, 1, {0xff, 0x34, 0x12, 0x00, 0x00, 0x80}, {0x1234, -32768}},
        {"32-bit", 1, 32, 1, {0, 0, 0x34, 0x12}, {0x1234}},
        {"float", 3, 32, 1, float_bytes, {16384, -32767, 8192}},
    };
    for (const Case& c : cases) {
        auto path = dir / (std::string(c.name) + ".wav");
        write_raw_wav(path, c.format, c.bits, c.channels, 22050, c.data);
        auto clip = read_wav_file(path, c.name);
        EXPECT_EQ(clip->samples(), c.expect) << c.name;
        EXPECT_EQ(clip->channels(), c.channels) << c.name;
        EXPECT_EQ(clip->sample_rate(), 22050) << c.name;
    }
}

TEST(AudioClipFiles, WrittenWavReadsBackTheSame) {
    TempDir dir;
    // Includes both ends of the 16-bit range, so any scaling or clamping on the way out or back
    // would show.
    std::vector<std::int16_t> pcm{1, -2, 300, -32768, 32767, 0};
    write_wav_file(dir / "x.wav", pcm, 2, 44100);
    auto clip = read_wav_file(dir / "x.wav", "x.wav");
    EXPECT_EQ(clip->samples(), pcm);
    // Six interleaved samples in two channels are three frames; the length is counted in frames,
    // not samples.
    EXPECT_EQ(clip->frames(), 3u);
    EXPECT_DOUBLE_EQ(clip->length(), 3.0 / 44100);
}

TEST(AudioClipFiles, OggVorbisDecodesBothChannels) {
    auto clip = read_ogg_file(source_dir() / "tests/platform/audio/data/tone.ogg", "tone.ogg");
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->sample_rate(), 44100);
    EXPECT_NEAR(clip->length(), 0.25, 0.01);
    // Left carries 440 Hz and right 660 Hz: count rising zero crossings on each side.
    for (int ch : {0, 1}) {
        int crossings = 0;
        const auto& s = clip->samples();
        // Starts 2000 frames in and covers 4410 frames, 0.1 s at 44100 Hz, so 440 Hz gives 44
        // crossings and 660 Hz gives 66. The step of 2 stays on one channel of the interleaved
        // samples, and the range ends well inside the 0.25 s clip. One crossing more or less
        // depends on the phase at the edges.
        for (std::size_t i = 2 * 2000 + static_cast<std::size_t>(ch); i + 2 < 2 * 2000 + 2 * 4410; i += 2)
            crossings += s[i] < 0 && s[i + 2] >= 0 ? 1 : 0;
        EXPECT_NEAR(crossings, ch == 0 ? 44 : 66, 1) << "channel " << ch;
    }
}

TEST(AudioClipFiles, BrokenFilesNameTheFileAndTheProblem) {
    TempDir dir;
    auto put = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    };
    put("text.wav", "hello, not audio");
    // The explicit length is needed because the literal contains zero bytes, at which a plain
    // conversion would stop. The result is a valid header with no chunks after it.
    put("nodata.wav", std::string("RIFF\x04\0\0\0WAVE", 12));
    // Begins with the "OggS" marker and so gets past the first check, unlike text.ogg; the two
    // cases expect different messages.
    put("fake.ogg", "OggS but nothing else");
    put("text.ogg", "plain text");
    // Twelve bytes are one whole frame of six 16-bit channels, so the channel count is the thing
    // to object to.
    write_raw_wav(dir / "six.wav", 1, 16, 6, 48000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    write_raw_wav(dir / "adpcm.wav", 2, 4, 1, 48000, {0, 0});
    struct Case {
        const char* file;
        bool ogg;
        const char* message;
    };
    // No file is written for missing.wav, which covers the case of a path that does not exist.
    const Case cases[] = {
        {"text.wav", false, "text.wav: not a WAV file (no RIFF/WAVE header)"},
        {"nodata.wav", false, "nodata.wav: no fmt chunk"},
        {"six.wav", false, "six.wav: 6 channels (only mono and stereo clips are supported)"},
        {"adpcm.wav", false, "adpcm.wav: unsupported sample format (format 2, 4 bits); use PCM or float"},
        {"fake.ogg", true, "fake.ogg: not a readable Ogg Vorbis stream"},
        {"text.ogg", true, "text.ogg: not an Ogg file"},
        {"missing.wav", false, "missing.wav: no such file"},
    };
    for (const Case& c : cases) {
        try {
            if (c.ogg) read_ogg_file(dir / c.file, c.file);
            else read_wav_file(dir / c.file, c.file);
            // Reached when the reader returns without throwing. It records a failure but lets the
            // remaining cases run.
            ADD_FAILURE() << c.file << " loaded";
        } catch (const AssetError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(AudioClipFiles, AssetPathsAreCheckedAndLoadedOnce) {
    AssetLibrary lib(source_dir());
    // The library needs a loader for the clip type before it can load one.
    lib.register_loader<AudioClip>(load_audio_clip);
    auto a = lib.load<AudioClip>(nlohmann::json("tests/platform/audio/data/tone.ogg"));
    auto b = lib.load<AudioClip>(nlohmann::json("tests/platform/audio/data/tone.ogg"));
    // Compares the shared pointers, so it holds for one and the same clip object, not for two with
    // equal samples.
    EXPECT_EQ(a, b) << "the library keeps one clip per path";
    EXPECT_EQ(a->path(), "tests/platform/audio/data/tone.ogg");
    struct Case {
        nlohmann::json value;
        const char* message;
    };
    // The value 42 is neither a path nor a recipe object, so its message has no file name to start
    // with.
    const Case cases[] = {
        {"assets/sounds/no_such_sound.json", "assets/sounds/no_such_sound.json: no such file"},
        {"../outside.wav", "../outside.wav: asset paths cannot leave the data folder"},
        {"/etc/passwd", "/etc/passwd: asset paths are relative to the data folder"},
        {"README.md", "README.md: unknown audio file type (expected .json, .wav or .ogg)"},
        {42, "an audio clip is a path to a .json recipe, a .wav or an .ogg file, or an inline recipe object"},
    };
    for (const Case& c : cases) {
        try {
            // Calls the loader directly instead of going through the library's load, so the
            // expected text is the loader's own message.
            load_audio_clip(c.value, lib);
            ADD_FAILURE() << c.value.dump() << " loaded";
        } catch (const AssetError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(AudioClipFiles, ASceneNamingABadClipFailsToLoadWithFileAndField) {
    TempDir dir;
    std::filesystem::create_directories(dir / "assets/sounds");
    std::ofstream(dir / "assets/sounds/broken.json") << R"({"layers": [{"type": "tone", "freq": 440, "length": 1, "colour": 2}]})";
    std::ofstream(dir / "assets/sounds/garbled.json") << R"({"layers": [)";
    struct Case {
        const char* clip;
        const char* message;
    };
    const Case cases[] = {
        {"assets/sounds/broken.json",
         "assets/sounds/broken.json: /layers/0/colour: unknown key \"colour\" for a tone layer"},
        {"assets/sounds/garbled.json", "assets/sounds/garbled.json:1:13: malformed JSON"},
        {"assets/sounds/absent.json", "assets/sounds/absent.json: no such file"},
    };
    for (const Case& c : cases) {
        TestWorld tw;
        // Clip paths are relative to the asset root, so it must point at the temporary folder
        // before the scene is loaded.
        tw->assets().set_root(dir.path());
        register_audio_module();
        AudioSettings s;
        s.output = AudioSettings::Output::Capture;
        install_audio_module(tw.world(), s);
        try {
            tw.load(std::string(R"({"objects": [{"name": "Door", "components": [{"type": "AudioSource", "clip": ")") +
                    c.clip + "\"}]}]}");
            ADD_FAILURE() << c.clip << " loaded";
        } catch (const SceneError& e) {
            std::string m = e.what();
            // Searches for parts of the message: the scene error has to name the field and also
            // carry the asset error's full text.
            EXPECT_NE(m.find("field \"clip\" of AudioSource"), std::string::npos) << m;
            EXPECT_NE(m.find(c.message), std::string::npos) << m;
        }
    }
}

}  // namespace
}  // namespace dh::test
