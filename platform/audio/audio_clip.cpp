/*
 * Turns stored audio into clips of interleaved 16-bit samples, and writes such samples back out as
 * WAV. A JSON value selects the route: an object goes straight to the synthesiser, while a path is
 * resolved, checked to exist and dispatched on its extension to a WAV, Ogg or recipe reader. The
 * readers hold the whole file in memory, check its format and convert it before building the clip.
 * Writing runs the other way in three steps, open, write and finish, because the header goes out
 * first with sizes that are known only at the end.
 */
#include "platform/audio/audio_clip.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "platform/audio/synth.h"

namespace dh {

namespace fs = std::filesystem;

namespace {

// Starts at 1 and is atomic, so clips built on different threads still get different ids.
std::atomic<std::uint64_t> next_clip_id{1};

// Assembles the value byte by byte, lowest first, so the result depends neither on the host's byte
// order nor on the pointer's alignment. The bytes 44 AC 00 00 give 0xAC44, or 44100.
std::uint32_t read_u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t read_u16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Rethrows the file reader's DataError as AssetError, so callers of the clip readers see a bad
// file as the same error type as a bad format.
std::vector<unsigned char> read_bytes(const fs::path& file, const std::string& label) {
    try {
        return read_binary_file(file, limits::kBinaryFileBytes, label);
    } catch (const DataError& e) {
        throw AssetError(e.what());
    }
}

// Scales by 32767 on both sides, so 1.0 gives 32767, -1.0 gives -32767 and 0.5 rounds to 16384.
// The clamp lets NaN through, so callers must replace it first.
std::int16_t to_i16(double v) {
    v = std::clamp(v, -1.0, 1.0);
    return static_cast<std::int16_t>(std::lround(v * 32767.0));
}

// Only `s` is lowered, so `suffix` must already be lower case: "Door.WAV" matches ".wav".
bool ends_with(const std::string& s, const char* suffix) {
    std::size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

void put_u32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put_u16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

}  // namespace

// The channel check has to come before the resize, which divides by the channel count. Throws
// std::invalid_argument for values the file readers reject earlier with their own message.
AudioClip::AudioClip(std::vector<std::int16_t> samples, int channels, int sample_rate)
    : samples_(std::move(samples)), channels_(channels), rate_(sample_rate), id_(next_clip_id++) {
    if (channels_ != 1 && channels_ != 2) throw std::invalid_argument("an audio clip has one or two channels");
    if (rate_ <= 0) throw std::invalid_argument("an audio clip needs a positive sample rate");
    // Drops an incomplete last frame, so frames() × channels always equals the sample count: 7
    // stereo samples become 6.
    samples_.resize(samples_.size() - samples_.size() % static_cast<std::size_t>(channels_));
}

// Walks the chunks until both the format and the data have been seen, in either order, then
// converts each sample to 16 bits. `data` points into `b`, which must stay unchanged until the
// conversion is done.
std::shared_ptr<AudioClip> read_wav_file(const fs::path& file, const std::string& label) {
    std::vector<unsigned char> b = read_bytes(file, label);
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        throw AssetError(label + ": not a WAV file (no RIFF/WAVE header)");
    int format = 0, channels = 0, rate = 0, bits = 0;
    bool have_fmt = false;
    const unsigned char* data = nullptr;
    std::size_t data_size = 0;
    std::size_t pos = 12;
    // Each chunk starts with a 4-byte name and a 4-byte size; requiring those 8 bytes keeps the
    // subtraction for `avail` from wrapping below zero.
    while (pos + 8 <= b.size()) {
        std::uint32_t size = read_u32(b.data() + pos + 4);
        const unsigned char* body = b.data() + pos + 8;
        std::size_t avail = b.size() - pos - 8;
        if (std::memcmp(b.data() + pos, "fmt ", 4) == 0) {
            if (size < 16 || avail < 16) throw AssetError(label + ": truncated fmt chunk");
            format = read_u16(body);
            channels = read_u16(body + 2);
            rate = static_cast<int>(read_u32(body + 4));
            bits = read_u16(body + 14);
            if (format == 0xFFFE && size >= 26 && avail >= 26) format = read_u16(body + 24);  // extensible
            have_fmt = true;
        } else if (std::memcmp(b.data() + pos, "data", 4) == 0) {
            data = body;
            data_size = std::min<std::size_t>(size, avail);  // a streamed file may leave the size open
        }
        // Chunks are padded to an even length and the size leaves the pad byte out: a size of 5
        // moves on by 8 + 5 + 1 = 14 bytes. Unknown chunks are skipped this way too.
        pos += 8 + static_cast<std::size_t>(size) + (size & 1);
        if (data && have_fmt) break;
    }
    if (!have_fmt) throw AssetError(label + ": no fmt chunk");
    if (!data) throw AssetError(label + ": no data chunk");
    if (channels != 1 && channels != 2)
        throw AssetError(label + ": " + std::to_string(channels) + " channels (only mono and stereo clips are supported)");
    // Also catches rates too large for an int, which turned negative in the cast above.
    if (rate < 1000 || rate > 192000) throw AssetError(label + ": sample rate " + std::to_string(rate) + " is out of range");
    bool is_int = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    bool is_float = format == 3 && (bits == 32 || bits == 64);
    if (!is_int && !is_float)
        throw AssetError(label + ": unsupported sample format (format " + std::to_string(format) + ", " +
                         std::to_string(bits) + " bits); use PCM or float");
    // The format check has left only whole-byte widths of 1 to 8, so the division is never by
    // zero. With 16-bit stereo, 10 data bytes hold 5 samples, cut to 4 to keep whole frames.
    std::size_t width = static_cast<std::size_t>(bits / 8);
    std::size_t count = data_size / width;
    count -= count % static_cast<std::size_t>(channels);
    std::vector<std::int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* p = data + i * width;
        if (is_float) {
            double v;
            if (bits == 32) {
                std::uint32_t u = read_u32(p);
                float f;
                std::memcpy(&f, &u, 4);
                v = f;
            } else {
                std::uint64_t u = read_u32(p) | static_cast<std::uint64_t>(read_u32(p + 4)) << 32;
                std::memcpy(&v, &u, 8);
            }
            // Infinities and NaN become silence rather than a full-scale click or an undefined
            // conversion.
            out[i] = to_i16(std::isfinite(v) ? v : 0.0);
        } else if (bits == 8) {
            // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0
            // and 255 becomes 32512.
            out[i] = static_cast<std::int16_t>((static_cast<int>(p[0]) - 128) * 256);
        } else if (bits == 16) {
            out[i] = static_cast<std::int16_t>(read_u16(p));
        } else if (bits == 24) {
            // Keeps the upper two of three bytes and drops the lowest without rounding: 0x123456
            // becomes 0x1234. The 32-bit case does the same with its upper two of four.
            out[i] = static_cast<std::int16_t>(p[1] | p[2] << 8);
        } else {
            out[i] = static_cast<std::int16_t>(p[2] | p[3] << 8);
        }
    }
    return std::make_shared<AudioClip>(std::move(out), channels, rate);
}

std::shared_ptr<AudioClip> read_ogg_file(const fs::path& file, const std::string& label) {
    std::vector<unsigned char> b = read_bytes(file, label);
    if (b.size() < 4 || std::memcmp(b.data(), "OggS", 4) != 0) throw AssetError(label + ": not an Ogg file");
    int channels = 0, rate = 0;
    short* pcm = nullptr;
    // Returns the number of frames per channel, negative on failure, and allocates `pcm` with
    // malloc.
    int frames = stb_vorbis_decode_memory(b.data(), static_cast<int>(b.size()), &channels, &rate, &pcm);
    if (frames < 0 || !pcm) throw AssetError(label + ": not a readable Ogg Vorbis stream");
    // Takes ownership before the channel check and the copy, so the decoder's buffer is freed even
    // when either throws.
    std::unique_ptr<short, void (*)(void*)> owned(pcm, std::free);
    if (channels != 1 && channels != 2)
        throw AssetError(label + ": " + std::to_string(channels) + " channels (only mono and stereo clips are supported)");
    std::vector<std::int16_t> out(pcm, pcm + static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    return std::make_shared<AudioClip>(std::move(out), channels, rate);
}

std::shared_ptr<AudioClip> load_audio_clip(const nlohmann::json& value, AssetLibrary& assets) {
    return load_cached_audio_clip(value, assets, nullptr);
}

// An inline recipe has no path, so a fixed label stands in for it in errors. For paths, existence
// is checked before the extension, so a missing file of an unknown type is reported as missing.
std::shared_ptr<AudioClip> load_cached_audio_clip(const nlohmann::json& value, AssetLibrary& assets,
                                                  const SoundCache* cache) {
    if (value.is_object()) return synthesize_clip(value, "<inline recipe>", cache);
    if (!value.is_string())
        throw AssetError("an audio clip is a path to a .json recipe, a .wav or an .ogg file, or an inline recipe object");
    const std::string path = value.get<std::string>();
    fs::path file = assets.resolve(path);
    if (!fs::is_regular_file(file)) throw AssetError(path + ": no such file");
    if (ends_with(path, ".wav")) return read_wav_file(file, path);
    if (ends_with(path, ".ogg")) return read_ogg_file(file, path);
    if (ends_with(path, ".json")) {
        // A recipe already parsed ahead of time is used as it is, which saves reading the file
        // again.
        if (const nlohmann::json* read_ahead = assets.prefetched_json(file))
            return synthesize_clip(*read_ahead, path, cache);
        return synthesize_clip(assets.read_json(path), path, cache);
    }
    throw AssetError(path + ": unknown audio file type (expected .json, .wav or .ogg)");
}

// Closes a file left open, but the result is lost here; call finish() directly to learn of a
// failed write.
WavWriter::~WavWriter() { finish(); }

// Finishes any earlier file first, so one writer can serve several files in turn. The sizes at
// offsets 4 and 40 stay zero until finish(). A failed header write still returns true and shows up
// in finish().
bool WavWriter::open(const fs::path& file, int channels, int sample_rate) {
    finish();
    error_.clear();
    failed_ = false;
    data_bytes_ = 0;
    file_ = std::fopen(file.string().c_str(), "wb");
    if (!file_) {
        error_ = "cannot write " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    unsigned char h[44] = {};
    std::memcpy(h, "RIFF", 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_u32(h + 16, 16);
    put_u16(h + 20, 1);
    put_u16(h + 22, static_cast<std::uint16_t>(channels));
    put_u32(h + 24, static_cast<std::uint32_t>(sample_rate));
    // Bytes per second, then bytes per frame below: 48000 Hz stereo gives 192000 and 4.
    put_u32(h + 28, static_cast<std::uint32_t>(sample_rate * channels * 2));
    put_u16(h + 32, static_cast<std::uint16_t>(channels * 2));
    put_u16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) failed_ = true;
    return true;
}

// `count` is in samples, not frames. They are converted to little-endian in blocks of up to 2048,
// so 5000 samples go out as 2048, 2048 and 904. A failure is only remembered, for finish() to
// report.
void WavWriter::write(const std::int16_t* samples, std::size_t count) {
    if (!file_ || count == 0) return;
    unsigned char buf[4096];
    std::size_t done = 0;
    while (done < count) {
        std::size_t n = std::min<std::size_t>(count - done, sizeof buf / 2);
        for (std::size_t i = 0; i < n; ++i) put_u16(buf + 2 * i, static_cast<std::uint16_t>(samples[done + i]));
        if (std::fwrite(buf, 2, n, file_) != n) failed_ = true;
        done += n;
    }
    data_bytes_ += 2 * count;
}

// May be called again: with no file open it just repeats the remembered outcome.
bool WavWriter::finish() {
    if (!file_) return !failed_;
    // Sizes beyond 4 GiB cannot be expressed; the header then says as much as it can.
    std::uint32_t data = static_cast<std::uint32_t>(std::min<std::uint64_t>(data_bytes_, 0xFFFFFFFFu - 36));
    unsigned char b[4];
    // The RIFF size counts everything after its own field, which is the 44-byte header less 8,
    // plus the data: 4000 data bytes give 4036. The cap above keeps this sum within 32 bits.
    put_u32(b, data + 36);
    if (std::fseek(file_, 4, SEEK_SET) != 0 || std::fwrite(b, 1, 4, file_) != 4) failed_ = true;
    put_u32(b, data);
    if (std::fseek(file_, 40, SEEK_SET) != 0 || std::fwrite(b, 1, 4, file_) != 4) failed_ = true;
    if (std::fflush(file_) != 0) failed_ = true;
    // Closes even after an earlier failure, so the handle is always released; closing can itself
    // report a late write error.
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    if (failed_ && error_.empty()) error_ = "writing the WAV file failed";
    return !failed_;
}

void write_wav_file(const fs::path& file, const std::vector<std::int16_t>& samples, int channels, int sample_rate) {
    WavWriter w;
    if (!w.open(file, channels, sample_rate)) throw std::runtime_error(w.error());
    w.write(samples.data(), samples.size());
    // open() already names the file in its error, whereas the message from finish() does not, so
    // the path is added here.
    if (!w.finish()) throw std::runtime_error(file.string() + ": " + w.error());
}

}  // namespace dh
