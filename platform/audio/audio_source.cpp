/*
 * Connects a source component to the world's audio system, which holds the voices; the source
 * keeps only settings and passes requests on. Values are made usable when read, not when set, so
 * the fields may hold anything a scene or script wrote. Without an audio system, requests to play
 * or stop do nothing.
 */
#include "platform/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_system.h"
#include "platform/scene/object.h"
#include "platform/scene/ref.h"
#include "platform/scene/world.h"

namespace dh {

// Widens before rounding, since 0.3f is about 0.300000012 as a double: times 1e6 it rounds to
// 300000, then divides back to 0.3.
double trace_number(float v) { return std::round(static_cast<double>(v) * 1e6) / 1e6; }

namespace {

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

AudioSystem* AudioSource::system() const { return world().subsystem<AudioSystem>(); }

// A NaN or infinite volume reads as silence, whereas a pitch like that reads as normal speed.
float AudioSource::volume() const { return std::clamp(finite_or(volume_, 0.0f), 0.0f, 1.0f); }

float AudioSource::pitch() const { return std::clamp(finite_or(pitch_, 1.0f), kMinPitch, kMaxPitch); }

void AudioSource::set_distances(float min_distance, float max_distance) {
    // Assigned directly so that the change is announced once, by set() below, with both distances
    // in place.
    min_distance_ = min_distance;
    set(max_distance_, max_distance);
}

void AudioSource::play() {
    AudioSystem* sys = system();
    if (!sys || !clip_ || !active_and_enabled()) return;
    sys->start_voice(this, clip_, true, 1.0f, Vec3{0});
}

void AudioSource::stop() {
    if (AudioSystem* sys = system()) sys->stop_voices(*this, false);
}

bool AudioSource::is_playing() const {
    AudioSystem* sys = system();
    return sys && sys->playing(*this);
}

void AudioSource::play_one_shot(std::shared_ptr<AudioClip> clip, float volume_scale) {
    if (!clip) throw MissingReference{intern("one-shot clip on \"" + object().path() + "\"")};
    AudioSystem* sys = system();
    if (!sys || !active_and_enabled()) return;
    // A scale of 20 becomes 8; NaN or infinity becomes 0.
    float scale = std::clamp(finite_or(volume_scale, 0.0f), 0.0f, kMaxVolumeScale);
    sys->start_voice(this, std::move(clip), false, scale, Vec3{0});
}

void AudioSource::set_clip(std::shared_ptr<AudioClip> clip) { set(clip_, std::move(clip)); }

void AudioSource::on_fields_changed() {
    // The hook isn't told which field changed, so this is asked after every change.
    if (AudioSystem* sys = system()) sys->stop_other_clip(*this);
}

void AudioSource::on_enable() {
    // Checked at each enable, so a source that is disabled, and thereby stopped, plays again when
    // re-enabled.
    if (play_on_awake_) play();
}

void AudioSource::on_disable() { stop(); }

}  // namespace dh
