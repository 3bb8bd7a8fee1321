#include "frontend/subtitles.h"

#include "frontend/GameSettings.h"
#include "platform/audio/audio_system.h"

namespace dh::frontend {

void subtitles::on_create() {
    if (auto* audio = world().subsystem<AudioSystem>())
        audio->set_sound_listener([self = Ref<subtitles>(*this)](const AudioClip& clip) {
            if (self) self->heard(clip.path());
        });
}

void subtitles::on_destroy() {
    if (auto* audio = world().subsystem<AudioSystem>()) audio->set_sound_listener(nullptr);
}

void subtitles::heard(const std::string& clip) {
    const GameSettings* s = find_settings(world());
    if (!s || !s->on(settings::subtitles) || !text) return;
    for (const auto& c : captions) {
        const auto eq = c.find('=');
        if (eq == std::string::npos || c.compare(0, eq, clip) != 0) continue;
        text->set_text(c.substr(eq + 1));
        until_ = time().real_time() + seconds;
        return;
    }
}

void subtitles::on_frame() {
    if (until_ >= 0 && time().real_time() >= until_) {
        until_ = -1;
        text->set_text("");
    }
}

}  // namespace dh::frontend
