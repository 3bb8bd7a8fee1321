#pragma once
// Audio clips: 16-bit PCM in memory, loaded from WAV or Ogg Vorbis files or synthesised from a
// recipe (assets/sounds/*.json). Scene data names a clip by its path under the data root.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/scene/assets.h"

namespace dh {

class SoundCache;

/// A sound held in memory: interleaved 16-bit samples, one or two channels.
class AudioClip : public Asset {
public:
    static constexpr const char* kAssetKind = "audio clip";

    /// `samples` holds frames × channels values; channels is 1 or 2.
    AudioClip(std::vector<std::int16_t> samples, int channels, int sample_rate);

    /// Process-unique number; the mixer keys its buffers by it.
    std::uint64_t id() const { return id_; }
    int channels() const { return channels_; }
    int sample_rate() const { return rate_; }
    /// Sample frames (one value per channel each).
    std::size_t frames() const { return samples_.size() / static_cast<std::size_t>(channels_); }
    /// Length in seconds at pitch 1.
    double length() const { return static_cast<double>(frames()) / rate_; }
    const std::vector<std::int16_t>& samples() const { return samples_; }

    /// Words shown while the clip plays when subtitles are on ("[a door creaks]"); a recipe's
    /// "caption".
    std::string caption;

private:
    std::vector<std::int16_t> samples_;
    int channels_;
    int rate_;
    std::uint64_t id_;
};

/// The asset loader: a path string ending in .json (a recipe), .wav or .ogg, relative to the
/// library's root, or an inline recipe object. Throws AssetError naming the file and problem.
std::shared_ptr<AudioClip> load_audio_clip(const nlohmann::json& value, AssetLibrary& assets);
/// The same; recipes this build rendered before are read back from the cache.
std::shared_ptr<AudioClip> load_cached_audio_clip(const nlohmann::json& value, AssetLibrary& assets,
                                                  const SoundCache* cache);

/// Reads a RIFF WAVE file: integer PCM of 8, 16, 24 or 32 bits or 32/64-bit float, one or two
/// channels. `label` names the file in errors.
std::shared_ptr<AudioClip> read_wav_file(const std::filesystem::path& file, const std::string& label);
/// Decodes an Ogg Vorbis file (one or two channels).
std::shared_ptr<AudioClip> read_ogg_file(const std::filesystem::path& file, const std::string& label);

/// Writes 16-bit PCM WAV files, streaming: the sizes in the header are patched by finish().
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    /// Creates the file; returns false (with the reason in error()) when it cannot.
    bool open(const std::filesystem::path& file, int channels, int sample_rate);
    bool is_open() const { return file_ != nullptr; }
    /// Appends interleaved samples.
    void write(const std::int16_t* samples, std::size_t count);
    /// Patches the header, flushes and closes; returns false when a write failed.
    bool finish();
    const std::string& error() const { return error_; }

private:
    std::FILE* file_ = nullptr;
    std::uint64_t data_bytes_ = 0;
    bool failed_ = false;
    std::string error_;
};

/// Writes a whole clip-shaped buffer as a 16-bit WAV file; throws std::runtime_error on failure.
void write_wav_file(const std::filesystem::path& file, const std::vector<std::int16_t>& samples, int channels,
                    int sample_rate);

}  // namespace dh
