#pragma once
// The OpenAL side of the audio service (internal to platform/audio): a device or loopback
// context, a pool of OpenAL sources and one buffer per clip. All calls come from the frame loop.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/base/math.h"

namespace dh {

class AudioClip;

class AudioMixer {
public:
    /// Everything a voice needs from its source, in engine coordinates.
    struct VoiceParams {
        float gain = 1;
        float pitch = 1;
        bool looping = false;
        bool positional = false;
        Vec3 position{0};
        float min_distance = 1;
        float max_distance = 500;
        RollOff rolloff = RollOff::Logarithmic;
    };

    /// Opens a sound device ("" for the default); nullptr with the reason in `error` on failure.
    static std::unique_ptr<AudioMixer> open_device(const std::string& name, std::string& error);
    /// Opens a loopback device rendering stereo float samples at `rate` on request.
    static std::unique_ptr<AudioMixer> open_loopback(int rate, std::string& error);
    ~AudioMixer();

    const std::string& name() const;
    /// Output rate in samples per second.
    int rate() const;
    /// Samples by which the output limiter delays the mix.
    int latency() const;

    /// Makes this mixer's context the current one; needed before the calls below.
    void make_current();
    /// Makes this mixer current and holds changes until commit(), which applies them at once.
    void begin();
    void commit();

    /// A voice playing `clip` from its start once play() is called; 0 when none is left.
    std::uint32_t acquire(const std::shared_ptr<AudioClip>& clip);
    void release(std::uint32_t voice);
    void set(std::uint32_t voice, const VoiceParams& p);
    void play(std::uint32_t voice);
    void pause(std::uint32_t voice);
    void set_listener(Vec3 position, Vec3 forward, Vec3 up, float gain);

    /// Loopback: renders `frames` frames of interleaved stereo floats into `out`.
    void render(float* out, int frames);
    /// Frees the buffers of clips nobody holds any more.
    void prune_buffers();

private:
    struct Impl;
    explicit AudioMixer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace dh
