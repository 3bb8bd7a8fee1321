#pragma once
// Brings a scene's background music in slowly: silence for the first 4 seconds, then the music
// starts at volume 0 and rises by 0.01 a second to 0.7, where it stays.

#include <cstdint>

#include "platform/audio/audio_source.h"
#include "platform/scene/behaviour.h"

namespace dh::core {

/// Starts the music after 4 s and fades it in to 0.7 over 70 s.
class MusicController : public Behaviour {
public:
    /// 0 waiting, 1 fading in, -1 done; set to 0 on the first frame.
    std::int32_t mode = 0;
    /// Seconds left before the music starts.
    float timer = 0;
    /// The volume given to the music.
    float volume = 0;
    /// The music source.
    Ref<AudioSource> music;

    void on_first_frame() override;
    void on_frame() override;

    static constexpr auto fields =
        std::tuple{field("mode", &MusicController::mode), field("timer", &MusicController::timer),
                   field("volume", &MusicController::volume), field("music", &MusicController::music)};
};

}  // namespace dh::core
