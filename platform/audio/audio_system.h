#pragma once
// The audio service: the voices of audio sources and point sounds, the listener at the main
// camera, and one of three outputs: the sound device; silence when no device opens (voices are
// still kept, so sources report whether they play); or a capture that renders the mix frame by
// frame at the run's frame time, to a WAV file or to memory.
//
// Voices follow the game loop, not the device: a voice started in a frame whose unscaled clock
// reads t sounds from t, and it plays for as long as its clip lasts at its pitch. Changes made
// during a frame reach the output at the end of that frame, so in a capture sample t × rate is
// the first one to carry it; sounds asked for while a scene loads are handed to the mix when the
// load ends. At time scale 0 every voice pauses except those of sources that ignore pause.
//
// The "sound" trace event of a voice is written when the voice is handed to the mix, in the
// frame its play was asked for, with the volume it is heard at.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/base/math.h"
#include "platform/scene/handle.h"
#include "platform/scene/subsystem.h"

namespace dh {

class World;
class Scene;
class AudioMixer;

/// How the audio service makes itself heard.
struct AudioSettings {
    enum class Output { Device, Capture };
    Output output = Output::Device;
    /// Device: the device to open; empty for the system's default.
    std::string device;
    /// Capture: the WAV file finished at shutdown; empty keeps the mix in memory (tests).
    std::filesystem::path capture_file;
    /// Capture: the output rate in samples per second.
    int sample_rate = 48000;
    /// Where rendered sound recipes are kept between launches (SoundCache); empty keeps none.
    std::filesystem::path sound_cache;
};

/// The output the service ended up with.
enum class AudioBackend { Device, Silent, Capture };

class AudioSystem : public Subsystem {
public:
    /// Opens the output. A device that does not open gives the silent output and one warning in
    /// the log; a capture file that cannot be created throws std::runtime_error.
    AudioSystem(World& world, AudioSettings settings);
    ~AudioSystem() override;

    AudioBackend backend() const { return backend_; }
    /// The opened device's name ("" when silent).
    const std::string& device_name() const { return device_name_; }
    /// Output samples per second (capture), 0 when unknown.
    int sample_rate() const { return rate_; }

    /// Plays a clip once at a world position; see play_clip_at_point.
    void play_at_point(std::shared_ptr<AudioClip> clip, Vec3 position, float volume);
    /// Overall loudness, 0 to 1.
    float master_volume() const { return master_; }
    void set_master_volume(float v);
    /// Loudness of one group of sources (music, effects), 0 to 1; point sounds are effects.
    float group_volume(SoundGroup g) const { return groups_[static_cast<int>(g)]; }
    void set_group_volume(SoundGroup g, float v);
    /// Voices playing now (one per play, one-shot and point sound).
    int voice_count() const;
    /// Where the listener stood at the end of the last frame.
    Vec3 listener_position() const { return listener_pos_; }

    /// Capture: the interleaved stereo samples rendered so far (empty when writing to a file).
    const std::vector<std::int16_t>& captured() const { return captured_; }
    /// Capture: drops the samples kept in memory so far (long runs, benchmarks).
    void clear_captured() { captured_.clear(); }
    /// Capture: sample frames rendered so far. The output limiter's 1 ms lookahead is held back
    /// until shutdown(), which completes the capture up to the present and writes the file.
    std::uint64_t captured_frames() const { return rendered_; }

    /// Traces the sounds asked for after the last mix update of the previous frame.
    void poll_input(World& world) override;
    void end_frame(World& world) override;
    void scene_unloading(World& world, Scene& scene) override;
    void scene_loaded(World& world, Scene& scene) override;
    void shutdown(World& world) override;

private:
    friend class AudioSource;
    struct Voice {
        std::uint64_t serial;
        Handle owner;  // the AudioSource; empty for a point sound
        std::shared_ptr<AudioClip> clip;
        bool main;      // started by play(), as opposed to a one-shot
        float scale;    // one-shot volume scale, or a point sound's volume
        Vec3 point;     // a point sound's position
        double played = 0;    // seconds of the clip heard up to the last frame's end
        float rate = 1;       // pitch since the last frame's end
        bool running = false; // sounding (started, not paused) since the last frame's end
        bool started = false; // handed to the mixer
        bool traced = false;  // its "sound" trace event written
        bool ended = false;
        std::uint32_t mixer_voice = 0;
        std::string caption{};  // as first shown, side included
    };

    void start_voice(AudioSource* owner, std::shared_ptr<AudioClip> clip, bool main, float scale, Vec3 point);
    void stop_voices(const AudioSource& owner, bool main_only);
    /// Ends the owner's main voice when it plays another clip than the owner's.
    void stop_other_clip(const AudioSource& owner);
    bool playing(const AudioSource& owner) const;
    bool sounding(const Voice& v) const;
    AudioSource* owner_of(const Voice& v) const;
    std::int64_t real_ns() const;
    void render_until(std::int64_t ns, bool flush);
    void update_mix();
    void apply(bool paused);
    void trace_start(Voice& v);
    void update_listener();
    /// Shows the caption of a sound that starts (the source's own, else the clip's); returns it.
    std::string caption(const AudioSource* owner, const AudioClip& clip, Vec3 point);
    void steal_voice();
    void finish_capture();

    World& world_;
    AudioSettings settings_;
    AudioBackend backend_ = AudioBackend::Silent;
    std::unique_ptr<AudioMixer> mixer_;
    std::string device_name_;
    int rate_ = 0;
    std::vector<Voice> voices_;
    std::uint64_t next_serial_ = 1;
    std::int64_t start_ns_ = 0;
    std::int64_t last_ns_ = 0;
    float master_ = 1.0f;
    float groups_[2] = {1.0f, 1.0f};
    Vec3 listener_pos_{0};
    Vec3 listener_forward_{0, 0, 1};
    Handle camera_;
    bool warned_voices_ = false;
    // capture
    std::vector<std::int16_t> captured_;
    std::vector<float> render_buf_;
    std::vector<std::int16_t> pcm_buf_;
    std::uint64_t rendered_ = 0;  // sample frames captured
    std::uint64_t mixed_ = 0;     // sample frames the mixer has rendered, the limiter's delay included
    int latency_ = 0;
    bool finished_ = false;
    std::unique_ptr<WavWriter> writer_;
};

}  // namespace dh
