#pragma once
// An audio source: a component that plays clips from its scene object, flat (2D) or positioned
// in the world with distance roll-off. Scene kind "AudioSource"; docs/audio.md lists its fields.

#include <memory>
#include <utility>

#include "platform/audio/audio_clip.h"
#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/fields.h"

namespace dh {

class AudioSystem;
class World;

/// Whether a source is heard the same everywhere or from where its object stands.
enum class SoundSpace { Flat, Positional };
/// How a positional sound fades between min_distance and max_distance.
enum class RollOff { Logarithmic, Linear };
/// The mix a source belongs to, for the player's music and effects volumes.
enum class SoundGroup { Effects, Music };

template <>
struct EnumNames<SoundSpace> {
    static constexpr std::pair<SoundSpace, const char*> names[] = {{SoundSpace::Flat, "2D"},
                                                                  {SoundSpace::Positional, "positional"}};
};
template <>
struct EnumNames<SoundGroup> {
    static constexpr std::pair<SoundGroup, const char*> names[] = {{SoundGroup::Effects, "effects"},
                                                                  {SoundGroup::Music, "music"}};
};
template <>
struct EnumNames<RollOff> {
    static constexpr std::pair<RollOff, const char*> names[] = {{RollOff::Logarithmic, "logarithmic"},
                                                               {RollOff::Linear, "linear"}};
};

/// The loudest a one-shot volume scale or a point sound's volume may make a voice.
inline constexpr float kMaxVolumeScale = 8.0f;
/// Pitch is kept within these bounds.
inline constexpr float kMinPitch = 1.0f / 32.0f;
inline constexpr float kMaxPitch = 8.0f;

class AudioSource : public Component {
    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1.0f;
    float pitch_ = 1.0f;
    bool loop_ = false;
    bool play_on_awake_ = false;
    SoundSpace spatial_ = SoundSpace::Flat;
    float min_distance_ = 1.0f;
    float max_distance_ = 500.0f;
    RollOff rolloff_ = RollOff::Logarithmic;
    bool ignore_pause_ = false;
    std::string caption_;
    SoundGroup group_ = SoundGroup::Effects;

public:
    /// Plays the clip from its start, replacing what play() started before; one-shots go on.
    void play();
    /// Stops everything this source plays, one-shots included.
    void stop();
    /// True while the source sounds anything: its clip or a one-shot.
    bool is_playing() const;
    /// Plays `clip` once over whatever the source plays, at volume × `volume_scale` (at most
    /// kMaxVolumeScale). An empty clip is a missing reference: it throws MissingReference, so the
    /// hook that asked ends there, whether or not the source could have sounded.
    void play_one_shot(std::shared_ptr<AudioClip> clip, float volume_scale = 1.0f);

    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    /// Sets the clip; stops the clip play() started (one-shots go on).
    void set_clip(std::shared_ptr<AudioClip> clip);
    /// 0 to 1; changes are heard at once, also by sounds already playing.
    float volume() const;
    void set_volume(float v) { set(volume_, v); }
    float pitch() const;
    void set_pitch(float p) { set(pitch_, p); }
    bool loop() const { return loop_; }
    void set_loop(bool on) { set(loop_, on); }
    bool play_on_awake() const { return play_on_awake_; }
    SoundSpace spatial() const { return spatial_; }
    void set_spatial(SoundSpace s) { set(spatial_, s); }
    float min_distance() const { return min_distance_; }
    float max_distance() const { return max_distance_; }
    void set_distances(float min_distance, float max_distance);
    RollOff rolloff() const { return rolloff_; }
    void set_rolloff(RollOff r) { set(rolloff_, r); }
    /// True: keeps playing while the game is paused (time scale 0).
    bool ignore_pause() const { return ignore_pause_; }
    SoundGroup group() const { return group_; }
    void set_group(SoundGroup g) { set(group_, g); }
    void set_ignore_pause(bool on) { set(ignore_pause_, on); }
    /// Shown for what this source plays instead of the clip's own caption; empty: the clip's.
    const std::string& caption() const { return caption_; }
    void set_caption(std::string c) { set(caption_, std::move(c)); }

    void on_enable() override;
    void on_disable() override;
    /// Every field is read where it is used (a playing sound hears a new volume at once); a new
    /// clip stops the clip play() started.
    void on_fields_changed() override;

    static constexpr auto fields = std::tuple{
        field("clip", &AudioSource::clip_),
        field("volume", &AudioSource::volume_),
        field("pitch", &AudioSource::pitch_),
        field("loop", &AudioSource::loop_),
        field("play_on_awake", &AudioSource::play_on_awake_),
        field("spatial", &AudioSource::spatial_),
        field("min_distance", &AudioSource::min_distance_),
        field("max_distance", &AudioSource::max_distance_),
        field("rolloff", &AudioSource::rolloff_),
        field("ignore_pause", &AudioSource::ignore_pause_),
        field("caption", &AudioSource::caption_),
        field("group", &AudioSource::group_)};
    static constexpr auto operations = std::tuple{operation("play", &AudioSource::play),
                                                  operation("stop", &AudioSource::stop)};

private:
    AudioSystem* system() const;
    template <class M, class V>
    void set(M& member, V&& value) {
        member = std::forward<V>(value);
        fields_changed();
    }

};

/// A float as the trace writes it: rounded to six decimals, so 0.3f reads 0.3.
double trace_number(float v);

/// Plays `clip` once at a world position, as a positional sound of its own at `volume` (up to
/// kMaxVolumeScale); it ends with its clip or when the scene is replaced. An empty clip is a
/// missing reference, as for play_one_shot().
void play_clip_at_point(World& world, std::shared_ptr<AudioClip> clip, Vec3 position, float volume = 1.0f);

}  // namespace dh
