/*
 * Plays voices through OpenAL Soft, either on a sound device or on a loopback device whose mix the
 * caller pulls with render. A voice is an OpenAL source name handed out by acquire and given back
 * by release; 0 means no voice, and the voice methods ignore it. Clips are uploaded once and
 * shared between voices, until prune_buffers drops those whose clip is gone. OpenAL calls act on
 * the current context, so make_current or begin has to come before them, and parameter changes
 * belong between begin and commit.
 */
#include "platform/audio/mixer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#define AL_ALEXT_PROTOTYPES
#include <al.h>
#include <alc.h>
#include <alext.h>

#include "platform/audio/audio_clip.h"

namespace dh {

namespace {

// OpenAL Soft's output limiter looks 1 ms ahead, delaying the mix by that much.
constexpr int kLimiterLookaheadPerSecond = 1000;

// The library's limiter holds the mix at exactly full scale, so a limited passage sits on the
// rail of a 16-bit file. The capture lifts the mix into the limiter by 1 / kCeiling and scales
// what comes out by kCeiling: below the limit nothing changes, above it the peaks stop 1 dB short.
constexpr float kCeiling = 0.891f;

std::string alc_error_text(ALCdevice* device) {
    // Reading the error also clears it, so this has to be the first query after the failed call.
    ALCenum e = alcGetError(device);
    const ALCchar* s = alcGetString(device, e);
    return s ? s : "unknown error";
}

/// Engine coordinates (y up, forward +z, right +x) to OpenAL's (forward -z, right +x).
void to_al(Vec3 v, ALfloat out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    // Only z flips, for positions and directions alike: (1, 2, 3) becomes (1, 2, -3).
    out[2] = -v.z;
}

}  // namespace

// Owns the OpenAL objects and copes with being half built, so the open functions can return early
// and leave the clean-up to the destructor.
struct AudioMixer::Impl {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    int rate = 0;
    std::string name;
    // Idle sources ready for reuse. They are also listed in all_sources, which exists so that the
    // destructor can delete every one.
    std::vector<ALuint> free_sources;
    std::vector<ALuint> all_sources;
    // Set at the first failure to generate a source; from then on only released sources are handed
    // out.
    bool out_of_sources = false;
    struct Buffer {
        // Weak, so that the upload does not keep the clip alive and its expiry tells prune_buffers
        // what to delete.
        std::weak_ptr<AudioClip> clip;
        ALuint id;
    };
    std::map<std::uint64_t, Buffer> buffers;

    // Goes from user to used: sources before the buffers attached to them, both while the context
    // is current, then the context before its device. The context is made non-current before it is
    // destroyed.
    ~Impl() {
        if (context) {
            alcMakeContextCurrent(context);
            if (!all_sources.empty()) {
                for (ALuint s : all_sources) alSourceStop(s);
                alDeleteSources(static_cast<ALsizei>(all_sources.size()), all_sources.data());
            }
            for (auto& [id, b] : buffers) alDeleteBuffers(1, &b.id);
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        if (device) alcCloseDevice(device);
    }

    bool create_context(std::string& error) {
        std::vector<ALCint> attrs;
        // A loopback device has no hardware format to adopt, so channels, sample type and rate are
        // given here and must match what render expects: interleaved stereo floats.
        if (loopback)
            attrs.insert(attrs.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                       ALC_FREQUENCY, rate, ALC_HRTF_SOFT, ALC_FALSE});
        // The closing 0 ends the attribute list.
        attrs.insert(attrs.end(), {ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, ALC_MONO_SOURCES, 224, ALC_STEREO_SOURCES, 32, 0});
        context = alcCreateContext(device, attrs.data());
        if (!context) {
            error = "cannot create an audio context: " + alc_error_text(device);
            return false;
        }
        alcMakeContextCurrent(context);
        // A real device picks its own rate, which can be read once the context exists.
        if (!loopback) {
            ALCint r = 0;
            alcGetIntegerv(device, ALC_FREQUENCY, 1, &r);
            rate = r;
        }
        alDistanceModel(AL_NONE);
        // Lets each source carry its own distance model, which set chooses between linear, inverse
        // and none.
        if (alIsExtensionPresent("AL_EXT_source_distance_model")) alEnable(AL_SOURCE_DISTANCE_MODEL);
        alDopplerFactor(0.0f);
        // Discards any error left by the setup calls, so that later checks do not see it.
        alGetError();
        return true;
    }

    // Returns the clip's buffer, uploading it at first use, or 0 on failure. A failure is not
    // remembered, so the next request for the clip tries again.
    ALuint buffer_for(const std::shared_ptr<AudioClip>& clip) {
        auto it = buffers.find(clip->id());
        if (it != buffers.end()) return it->second.id;
        ALuint b = 0;
        // OpenAL keeps an error until it is read; clearing it makes the check below speak for this
        // call alone.
        alGetError();
        alGenBuffers(1, &b);
        if (alGetError() != AL_NO_ERROR) return 0;
        const auto& s = clip->samples();
        alBufferData(b, clip->channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, s.data(),
                     static_cast<ALsizei>(s.size() * sizeof(std::int16_t)), clip->sample_rate());
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &b);
            return 0;
        }
        buffers[clip->id()] = Buffer{clip, b};
        return b;
    }
};

namespace {
/// Keeps what the sound libraries print while they probe for a device (ALSA's and OpenAL's
/// error lines when there is no sound card) off the terminal; the service reports the outcome
/// in one line of its own.
class QuietStderr {
public:
    QuietStderr() {
        // Sends text already buffered to the real stderr before the switch.
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        // Redirects only when the original could be saved, since otherwise it could not be put
        // back.
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        // Flushes while still redirected, so that text held back by the libraries does not surface
        // after the restore.
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    // A copy would restore and close the same saved descriptor twice.
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};
}  // namespace

AudioMixer::AudioMixer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AudioMixer::~AudioMixer() = default;

std::unique_ptr<AudioMixer> AudioMixer::open_device(const std::string& name, std::string& error) {
    auto impl = std::make_unique<Impl>();
    {
        // The scope ends right after the open, so stderr is back for everything that follows.
        QuietStderr quiet;
        impl->device = alcOpenDevice(name.empty() ? nullptr : name.c_str());
    }
    if (!impl->device) {
        error = name.empty() ? "no sound device could be opened" : "the sound device \"" + name + "\" could not be opened";
        return nullptr;
    }
    if (!impl->create_context(error)) return nullptr;
    const ALCchar* n = alcGetString(impl->device, ALC_DEVICE_SPECIFIER);
    impl->name = n ? n : name;
    return std::unique_ptr<AudioMixer>(new AudioMixer(std::move(impl)));
}

std::unique_ptr<AudioMixer> AudioMixer::open_loopback(int rate, std::string& error) {
    // Checked first, because the loopback functions used below belong to this extension.
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        error = "the OpenAL library has no loopback rendering (ALC_SOFT_loopback)";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->loopback = true;
    impl->rate = rate;
    impl->device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!impl->device) {
        error = "cannot open a loopback audio device";
        return nullptr;
    }
    if (!alcIsRenderFormatSupportedSOFT(impl->device, rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
        error = "loopback rendering does not support " + std::to_string(rate) + " Hz stereo";
        return nullptr;
    }
    if (!impl->create_context(error)) return nullptr;
    impl->name = "loopback";
    return std::unique_ptr<AudioMixer>(new AudioMixer(std::move(impl)));
}

const std::string& AudioMixer::name() const { return impl_->name; }
int AudioMixer::rate() const { return impl_->rate; }
// Whole sample frames, rounded down: 48 at 48000, 44 at 44100.
int AudioMixer::latency() const { return impl_->rate / kLimiterLookaheadPerSecond; }

void AudioMixer::make_current() {
    if (alcGetCurrentContext() != impl_->context) alcMakeContextCurrent(impl_->context);
}

void AudioMixer::begin() {
    make_current();
    // Holds back parameter changes until commit, so that the listener and all voices move together
    // instead of partly in one mix block and partly in the next.
    alDeferUpdatesSOFT();
}

void AudioMixer::commit() { alProcessUpdatesSOFT(); }

// Prefers an idle source and generates a new one only when there is none. The voice comes back
// with its clip attached but silent; set and play do the rest.
std::uint32_t AudioMixer::acquire(const std::shared_ptr<AudioClip>& clip) {
    ALuint buffer = impl_->buffer_for(clip);
    if (!buffer) return 0;
    ALuint s = 0;
    if (!impl_->free_sources.empty()) {
        s = impl_->free_sources.back();
        impl_->free_sources.pop_back();
    } else {
        if (impl_->out_of_sources) return 0;
        alGetError();
        alGenSources(1, &s);
        if (alGetError() != AL_NO_ERROR) {
            impl_->out_of_sources = true;
            return 0;
        }
        impl_->all_sources.push_back(s);
        // OpenAL caps a source's gain at 1 by default, which would flatten louder volume scales.
        // Reuse does not reset this, so setting it once is enough.
        alSourcef(s, AL_MAX_GAIN, kMaxVolumeScale);
    }
    alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
    return s;
}

void AudioMixer::release(std::uint32_t voice) {
    if (!voice) return;
    // Stopping comes first because OpenAL rejects a buffer change on a playing source. Detaching
    // then frees the buffer for prune_buffers.
    alSourceStop(voice);
    alSourcei(voice, AL_BUFFER, 0);
    impl_->free_sources.push_back(voice);
}

// Sources are reused with their old settings, so both branches write the spatial properties that
// the other one changes.
void AudioMixer::set(std::uint32_t s, const VoiceParams& p) {
    if (!s) return;
    alSourcef(s, AL_GAIN, std::clamp(p.gain, 0.0f, kMaxVolumeScale));
    alSourcef(s, AL_PITCH, std::clamp(p.pitch, kMinPitch, kMaxPitch));
    alSourcei(s, AL_LOOPING, p.looping ? AL_TRUE : AL_FALSE);
    if (p.positional) {
        ALfloat pos[3];
        to_al(p.position, pos);
        alSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcefv(s, AL_POSITION, pos);
        alSourcei(s, AL_SOURCE_SPATIALIZE_SOFT, AL_TRUE);
        alSourcei(s, AL_DIRECT_CHANNELS_SOFT, AL_FALSE);
        // Keeps the reference distance above zero and the maximum no smaller than it: a minimum of
        // 5 with a maximum of 2 gives 5 for both.
        float ref = std::max(p.min_distance, 0.01f);
        alSourcef(s, AL_REFERENCE_DISTANCE, ref);
        alSourcef(s, AL_MAX_DISTANCE, std::max(p.max_distance, ref));
        alSourcef(s, AL_ROLLOFF_FACTOR, 1.0f);
        alSourcei(s, AL_DISTANCE_MODEL,
                  p.rolloff == RollOff::Linear ? AL_LINEAR_DISTANCE_CLAMPED : AL_INVERSE_DISTANCE_CLAMPED);
    } else {
        // Sits at the listener's own position and moves with it, without spatialization or
        // distance loss, so stereo channels go straight to the output.
        alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(s, AL_POSITION, 0, 0, 0);
        alSourcei(s, AL_SOURCE_SPATIALIZE_SOFT, AL_FALSE);
        alSourcei(s, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
        alSourcei(s, AL_DISTANCE_MODEL, AL_NONE);
    }
}

void AudioMixer::play(std::uint32_t voice) {
    if (voice) alSourcePlay(voice);
}

void AudioMixer::pause(std::uint32_t voice) {
    if (voice) alSourcePause(voice);
}

void AudioMixer::set_listener(Vec3 position, Vec3 forward, Vec3 up, float gain) {
    ALfloat pos[3];
    to_al(position, pos);
    // OpenAL takes both directions in one array, forward first and up after it.
    ALfloat orient[6];
    to_al(forward, orient);
    to_al(up, orient + 3);
    alListenerfv(AL_POSITION, pos);
    alListenerfv(AL_ORIENTATION, orient);
    // A loopback gain of 1 is set as about 1.122. A sample of 0.5 then passes the limiter as 0.561
    // and render brings it back to 0.5, while one held at 1.0 comes out at 0.891.
    alListenerf(AL_GAIN, impl_->loopback ? gain / kCeiling : gain);
}

// Takes a count of stereo frames, so `out` must have room for twice as many floats. On a device
// mixer it leaves `out` untouched.
void AudioMixer::render(float* out, int frames) {
    if (!impl_->loopback || frames <= 0) return;
    alcRenderSamplesSOFT(impl_->device, out, frames);
    for (int i = 0; i < 2 * frames; ++i) out[i] *= kCeiling;
}

void AudioMixer::prune_buffers() {
    for (auto it = impl_->buffers.begin(); it != impl_->buffers.end();) {
        if (it->second.clip.expired()) {
            alDeleteBuffers(1, &it->second.id);
            // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
            it = impl_->buffers.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace dh
