/*
 * Keeps a list of voices in step with the game clock and mirrors it once a frame into a mixer, if
 * one opened. Sources and point sounds append to voices_ or mark entries ended; update_mix then
 * advances the time each voice has played, drops the ended ones, moves the listener and hands new
 * parameters to the mixer. In a capture, update_mix first renders the audio up to the present, so
 * a change is heard from the frame time at which it was made. Whether a voice still plays follows
 * from the clock and the clip's length, not from the mixer, so it also holds in silence.
 */
#include "platform/audio/audio_system.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/audio/mixer.h"
#include "platform/scene/captions.h"
#include "platform/scene/ref.h"
#include "platform/scene/world.h"

namespace dh {

namespace {

// Bounds the voices that have not ended. Ended ones stay in voices_ until the next update_mix, so
// the list itself can be longer.
constexpr std::size_t kMaxVoices = 128;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr float kPointMinDistance = 1.0f;
constexpr float kPointMaxDistance = 500.0f;

/// Sample frames in `ns` nanoseconds at `rate`, rounded down, without overflow.
std::uint64_t frames_in(std::int64_t ns, int rate) {
    // A negative time would become a huge count once cast to unsigned.
    if (ns <= 0) return 0;
    auto r = static_cast<std::uint64_t>(rate);
    auto n = static_cast<std::uint64_t>(ns);
    // Whole seconds and the remainder are scaled apart, because n * r would pass 64 bits after
    // about 107 hours at 48000. For 1.5 s at 48000 this gives 48000 + 24000 = 72000.
    return n / kNsPerSecond * r + n % kNsPerSecond * r / kNsPerSecond;
}

/// A clip is over once less than half a sample of it is left.
double end_of(const AudioClip& clip) { return clip.length() - 0.5 / clip.sample_rate(); }

}  // namespace

// A capture that cannot be set up throws, while a device that does not open leaves mixer_ null and
// the service silent. Code that uses mixer_ outside the capture path therefore has to check it.
AudioSystem::AudioSystem(World& world, AudioSettings settings) : world_(world), settings_(std::move(settings)) {
    std::string error;
    if (settings_.output == AudioSettings::Output::Capture) {
        if (!settings_.capture_file.empty()) {
            writer_ = std::make_unique<WavWriter>();
            if (!writer_->open(settings_.capture_file, 2, settings_.sample_rate))
                throw std::runtime_error("audio capture: " + writer_->error());
        }
        mixer_ = AudioMixer::open_loopback(settings_.sample_rate, error);
        if (!mixer_) throw std::runtime_error("audio capture: " + error);
        backend_ = AudioBackend::Capture;
        latency_ = mixer_->latency();
    } else {
        mixer_ = AudioMixer::open_device(settings_.device, error);
        if (mixer_) {
            backend_ = AudioBackend::Device;
        } else {
            backend_ = AudioBackend::Silent;
            world_.log().warning("audio: " + error + "; the game runs on without sound");
        }
    }
    if (mixer_) {
        device_name_ = mixer_->name();
        rate_ = mixer_->rate();
    }
    // Both clocks start at the same instant: start_ns_ stays put as the origin of the capture's
    // sample count, while last_ns_ moves on with each mix update.
    last_ns_ = real_ns();
    start_ns_ = last_ns_;
}

// The capture is finished first because that still renders through the mixer. After shutdown() has
// run, finish_capture does nothing here.
AudioSystem::~AudioSystem() {
    finish_capture();
    if (mixer_) mixer_->make_current();
    voices_.clear();
    mixer_.reset();
}

// Rounds to the nearest nanosecond rather than down, so frame times land on their samples: 1/60 s
// becomes 16,666,667 ns, which is 800 samples at 48000, where 16,666,666 ns would give 799.
std::int64_t AudioSystem::real_ns() const { return std::llround(world_.time().real_time() * 1e9); }

// Null means either a point sound or a source that no longer exists; callers tell them apart by
// comparing v.owner with the empty handle.
AudioSource* AudioSystem::owner_of(const Voice& v) const {
    if (v.owner == Handle{}) return nullptr;
    return static_cast<AudioSource*>(ObjectTable::get(v.owner));
}

// Adds a voice without touching the mixer; the next apply starts it. One-shots of a source pile
// up, while a new main voice replaces the previous one. A null or empty clip adds nothing.
void AudioSystem::start_voice(AudioSource* owner, std::shared_ptr<AudioClip> clip, bool main, float scale, Vec3 point) {
    if (!clip || clip->frames() == 0) return;
    // Done before the count, so that restarting a sound with 128 voices live frees its own place
    // and steals no other.
    if (main && owner) stop_voices(*owner, true);
    std::size_t live = 0;
    for (const Voice& v : voices_) live += v.ended ? 0 : 1;
    if (live >= kMaxVoices) steal_voice();
    // Must come before the clip is moved into the voice below.
    std::string text = caption(owner, *clip, point);
    Voice v{next_serial_++, owner ? owner->handle() : Handle{}, std::move(clip), main, scale, point};
    v.caption = std::move(text);
    voices_.push_back(std::move(v));
}

std::string AudioSystem::caption(const AudioSource* owner, const AudioClip& clip, Vec3 point) {
    std::string text = owner && !owner->caption().empty() ? owner->caption() : clip.caption;
    if (text.empty()) return text;
    // A sound placed in space behind the listener says so.
    const bool placed = !owner || owner->spatial() != SoundSpace::Flat;
    const Vec3 at = owner ? owner->object().placement().position() : point;
    // Compares the cosine of the angle to the listener's forward direction with -0.1, so the label
    // starts at roughly 96 degrees off, not at 90. Multiplying by the length instead of dividing
    // by it leaves a sound exactly at the listener unlabelled.
    if (placed && glm::dot(at - listener_pos_, listener_forward_) < -0.1f * glm::length(at - listener_pos_)) {
        // Avoids nested brackets: "[door creaks]" becomes "[behind you] door creaks".
        const bool bracketed = text.size() > 2 && text.front() == '[' && text.back() == ']';
        text = "[behind you] " + (bracketed ? text.substr(1, text.size() - 2) : text);
    }
    // The floor limits how far a low pitch can stretch the caption. A 3 s clip at pitch 1.5 asks
    // for 2 s.
    const float pitch = owner ? std::max(owner->pitch(), kMinPitch) : 1.0f;
    Captions::of(world_).show(text, world_.time().time(), clip.length() / pitch);
    return text;
}

void AudioSystem::steal_voice() {
    // The oldest one-shot or point sound goes first; the oldest of all when there is none.
    Voice* victim = nullptr;
    for (Voice& v : voices_)
        if (!v.ended && !v.main && (!victim || v.serial < victim->serial)) victim = &v;
    // Reached when every live voice is a main one; then the lowest serial, the earliest started,
    // gives way.
    if (!victim)
        for (Voice& v : voices_)
            if (!v.ended && (!victim || v.serial < victim->serial)) victim = &v;
    if (victim) victim->ended = true;
    // The flag is shared with the warning in apply, so whichever shortage comes first is the one
    // logged.
    if (!warned_voices_) {
        warned_voices_ = true;
        world_.log().warning("audio: more than " + std::to_string(kMaxVoices) +
                             " sounds at once; the oldest are cut short");
    }
}

// Voices are marked, not erased: update_mix still needs mixer_voice to give the mixer's voice
// back.
void AudioSystem::stop_voices(const AudioSource& owner, bool main_only) {
    for (Voice& v : voices_)
        if (v.owner == owner.handle() && (!main_only || v.main)) v.ended = true;
}

void AudioSystem::stop_other_clip(const AudioSource& owner) {
    for (Voice& v : voices_)
        if (v.owner == owner.handle() && v.main && v.clip != owner.clip()) v.ended = true;
}

// Answers for this moment, between mix updates too, and so can report the end of a voice before
// update_mix marks it.
bool AudioSystem::sounding(const Voice& v) const {
    if (v.ended) return false;
    AudioSource* src = owner_of(v);
    if (v.owner != Handle{} && !src) return false;
    // Relies on a main voice having an owner, so that the check above leaves src non-null.
    if (v.main && src->loop()) return true;
    double played = v.played;
    // Adds the time since the last update: 1 s played, then 0.25 s at rate 2, makes 1.5 s. A
    // paused voice, or one not yet handed over, gains nothing.
    if (v.running) played += static_cast<double>(real_ns() - last_ns_) / 1e9 * v.rate;
    return played < end_of(*v.clip);
}

bool AudioSystem::playing(const AudioSource& owner) const {
    for (const Voice& v : voices_)
        if (v.owner == owner.handle() && sounding(v)) return true;
    return false;
}

int AudioSystem::voice_count() const {
    int n = 0;
    for (const Voice& v : voices_) n += sounding(v) ? 1 : 0;
    return n;
}

void AudioSystem::play_at_point(std::shared_ptr<AudioClip> clip, Vec3 position, float volume) {
    if (!clip) return;
    // The finite check comes first because clamp would let NaN through. Such a volume counts as
    // silence.
    float v = std::clamp(std::isfinite(volume) ? volume : 0.0f, 0.0f, kMaxVolumeScale);
    start_voice(nullptr, std::move(clip), false, v, position);
}

// Unlike a point sound's volume, a value that is not finite becomes full loudness here, as it does
// for groups.
void AudioSystem::set_master_volume(float v) { master_ = std::clamp(std::isfinite(v) ? v : 1.0f, 0.0f, 1.0f); }

void AudioSystem::set_group_volume(SoundGroup g, float v) {
    groups_[static_cast<int>(g)] = std::clamp(std::isfinite(v) ? v : 1.0f, 0.0f, 1.0f);
}

void AudioSystem::render_until(std::int64_t ns, bool flush) {
    // The master limiter delays the mix by its lookahead. The first that many samples (from
    // before the start) are dropped, and at a frame's end the capture stops that much short of
    // the present: what changes then is heard from the sample of that frame's time, from 0 on.
    const auto hold = static_cast<std::uint64_t>(latency_);
    // Counted from the start rather than added up per frame, so rounding does not accumulate. At
    // 48000 with a latency of 48, one second renders 48000 frames and keeps 47952; flushing
    // renders 48 more and completes the 48000.
    const std::uint64_t target = frames_in(ns - start_ns_, rate_) + (flush ? hold : 0);
    while (mixed_ < target) {
        // Long gaps are rendered in blocks of at most 4096 frames, which bounds both scratch
        // buffers.
        int n = static_cast<int>(std::min<std::uint64_t>(target - mixed_, 4096));
        render_buf_.resize(2 * static_cast<std::size_t>(n));
        pcm_buf_.resize(render_buf_.size());
        mixer_->render(render_buf_.data(), n);
        for (std::size_t i = 0; i < render_buf_.size(); ++i)
            pcm_buf_[i] = static_cast<std::int16_t>(std::lround(std::clamp(render_buf_[i], -1.0f, 1.0f) * 32767.0f));
        // Only blocks that begin inside the first `hold` frames lose anything: a first block of
        // 800 with a hold of 48 drops 48 frames, or 96 interleaved samples.
        const std::uint64_t dropped = mixed_ < hold ? std::min(hold - mixed_, static_cast<std::uint64_t>(n)) : 0;
        const auto skip = static_cast<std::size_t>(2 * dropped);
        if (writer_) writer_->write(pcm_buf_.data() + skip, pcm_buf_.size() - skip);
        else captured_.insert(captured_.end(), pcm_buf_.begin() + static_cast<std::ptrdiff_t>(skip), pcm_buf_.end());
        mixed_ += static_cast<std::uint64_t>(n);
    }
    rendered_ = mixed_ > hold ? mixed_ - hold : 0;
}

void AudioSystem::update_listener() {
    auto* cam = static_cast<SceneObject*>(ObjectTable::get(camera_));
    // The remembered camera is checked again on each update; the search by tag runs only when it
    // is gone, inactive or no longer tagged.
    if (!cam || !cam->active_in_scene() || cam->tag() != "MainCamera") {
        cam = world_.find_with_tag("MainCamera").get();
        camera_ = cam ? cam->handle() : Handle{};
    }
    Vec3 pos{0}, forward = kForward, up = kUp;
    if (cam) {
        const Placement& p = cam->placement();
        pos = p.position();
        forward = p.forward();
        up = p.up();
    }
    // Kept without a mixer too, since captions use them to tell what lies behind the listener.
    listener_pos_ = pos;
    listener_forward_ = forward;
    if (mixer_) mixer_->set_listener(pos, forward, up, master_);
}

void AudioSystem::trace_start(Voice& v) {
    // Set even when tracing is off, so turning it on later does not report sounds that began
    // earlier.
    v.traced = true;
    Trace& trace = world_.trace();
    if (!trace.enabled()) return;
    if (AudioSource* src = owner_of(v)) {
        // Which of its object's sources, in attachment order: one object may hold several.
        int index = 0;
        for (const auto& other : src->object().get_all<AudioSource>()) {
            if (other.get() == src) break;
            ++index;
        }
        trace.emit("sound", {{"clip", v.clip->path()},
                             {"source", src->object().path()},
                             {"index", index},
                             {"volume", trace_number(src->volume() * v.scale)}});
    } else {
        trace.emit("sound", {{"clip", v.clip->path()},
                             {"source", nullptr},
                             {"position", {trace_number(v.point.x), trace_number(v.point.y), trace_number(v.point.z)}},
                             {"volume", trace_number(v.scale)}});
    }
}

void AudioSystem::apply(bool paused) {
    for (Voice& v : voices_) {
        // update_mix has already removed voices whose source is gone, so null here means a point
        // sound.
        AudioSource* src = owner_of(v);
        if (!v.traced) trace_start(v);
        bool hold = paused && !(src && src->ignore_pause());
        float pitch = src ? src->pitch() : 1.0f;
        if (mixer_) {
            AudioMixer::VoiceParams p;
            p.pitch = pitch;
            if (src) {
                p.gain = src->volume() * v.scale * group_volume(src->group());
                p.looping = v.main && src->loop();
                p.positional = src->spatial() == SoundSpace::Positional;
                p.position = src->object().placement().position();
                p.min_distance = src->min_distance();
                p.max_distance = src->max_distance();
                p.rolloff = src->rolloff();
            } else {
                p.gain = v.scale * group_volume(SoundGroup::Effects);
                p.positional = true;
                p.position = v.point;
                p.min_distance = kPointMinDistance;
                p.max_distance = kPointMaxDistance;
            }
            // A mixer voice is requested once per voice. If none is left, mixer_voice stays 0,
            // which the mixer ignores, and the voice still runs out its time unheard.
            if (!v.started) {
                v.mixer_voice = mixer_->acquire(v.clip);
                if (!v.mixer_voice && !warned_voices_) {
                    warned_voices_ = true;
                    world_.log().warning("audio: the mixer has no voice left; some sounds are not heard");
                }
            }
            mixer_->set(v.mixer_voice, p);
            // Called only when the state changes, because playing an OpenAL source that already
            // plays restarts it from the beginning.
            if (hold && v.running) mixer_->pause(v.mixer_voice);
            else if (!hold && !v.running) mixer_->play(v.mixer_voice);
        }
        v.started = true;
        // These two describe the span up to the next update_mix, which advances the voice by them.
        v.running = !hold;
        v.rate = pitch;
        // A looping sound keeps its caption up while it plays.
        if (!v.caption.empty() && !v.ended && v.main && src && src->loop())
            Captions::of(world_).show(v.caption, world_.time().time(), Captions::kMinSeconds);
    }
}

void AudioSystem::poll_input(World&) {
    // Still the previous frame: sounds asked for after its mix update (by a later subsystem, or
    // between frames) are traced in the frame that asked for them.
    for (Voice& v : voices_)
        if (!v.traced && !v.ended && (v.owner == Handle{} || owner_of(v))) trace_start(v);
}

void AudioSystem::end_frame(World&) { update_mix(); }

// The order matters: render with the old settings, advance and end voices, release them, then
// apply the new settings. Rendering later would make this frame's changes audible in the time
// before them.
void AudioSystem::update_mix() {
    // Read once, so that the render, the elapsed time and last_ns_ agree on the present.
    const std::int64_t now = real_ns();
    const double elapsed = static_cast<double>(now - last_ns_) / 1e9;
    if (mixer_) mixer_->make_current();
    // What was set up by the end of the last frame is heard until now.
    if (backend_ == AudioBackend::Capture && !finished_) render_until(now, false);
    last_ns_ = now;
    for (Voice& v : voices_) {
        if (v.ended) continue;
        AudioSource* src = owner_of(v);
        if (v.owner != Handle{} && !src) {
            v.ended = true;
            continue;
        }
        if (v.running) v.played += elapsed * v.rate;
        if (v.played >= end_of(*v.clip)) {
            // Wrapping keeps the position inside the clip: 2.3 s into a 2 s loop becomes 0.3 s. If
            // looping is then turned off, the current pass plays to its end.
            if (v.main && src->loop()) v.played = std::fmod(v.played, v.clip->length());
            else v.ended = true;
        }
    }
    if (mixer_) mixer_->begin();
    // Releasing before apply lets this update's new sounds reuse the freed mixer voices.
    std::erase_if(voices_, [&](const Voice& v) {
        if (v.ended && mixer_) mixer_->release(v.mixer_voice);
        return v.ended;
    });
    update_listener();
    apply(world_.time().scale() == 0 || world_.time().held());
    if (mixer_) mixer_->commit();
}

// Point sounds have no owner whose loss would end them, so they are ended here, whichever scene
// unloads.
void AudioSystem::scene_unloading(World&, Scene&) {
    for (Voice& v : voices_)
        if (v.owner == Handle{}) v.ended = true;
}

void AudioSystem::scene_loaded(World&, Scene&) {
    // Forces a fresh search, so the new scene's camera can take over from the remembered one.
    camera_ = Handle{};
    // What the new scene plays as it loads sounds from now, not from the end of the frame.
    update_mix();
    if (!mixer_) return;
    mixer_->make_current();
    // Comes after update_mix, which has released ended voices; OpenAL refuses to delete a buffer
    // still attached to a source.
    mixer_->prune_buffers();
}

void AudioSystem::finish_capture() {
    if (backend_ != AudioBackend::Capture || finished_) return;
    // Makes a second call do nothing and keeps later mix updates from rendering past the end.
    finished_ = true;
    mixer_->make_current();
    render_until(real_ns(), true);
    if (!writer_) return;
    bool ok = writer_->finish();
    // Logged rather than thrown, since this also runs from the destructor.
    if (!ok) world_.log().error("audio: " + settings_.capture_file.string() + ": " + writer_->error());
}

void AudioSystem::shutdown(World&) { finish_capture(); }

void play_clip_at_point(World& world, std::shared_ptr<AudioClip> clip, Vec3 position, float volume) {
    // A null clip is an error here, though play_at_point ignores one. In a world without an
    // AudioSystem a valid clip is simply not played.
    if (!clip) throw MissingReference{"clip of a point sound"};
    if (AudioSystem* a = world.subsystem<AudioSystem>()) a->play_at_point(std::move(clip), position, volume);
}

}  // namespace dh
