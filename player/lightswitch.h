#pragma once
// A light switch: the pointer buttons, the first two controller buttons or a control bound to
// `lighter` switch `light` and play `sound` once on `source`. While `lighting` is set only
// `lighter` switches.

#include <memory>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/render/light.h"
#include "platform/scene/behaviour.h"

namespace dh::player {

struct lightswitch : Behaviour {
    /// The light it switches.
    Ref<Light> light;
    /// The switch sound.
    std::shared_ptr<AudioClip> sound;
    /// Where the switch sound plays.
    Ref<AudioSource> source;
    /// While true the buttons do nothing and only `lighter` switches.
    bool lighting = false;

    void on_frame() override;
    /// Switches the light and plays the switch sound.
    void lighter();

    static constexpr auto fields =
        std::tuple{field("light", &lightswitch::light), field("sound", &lightswitch::sound),
                   field("source", &lightswitch::source), field("lighting", &lightswitch::lighting)};
    static constexpr auto operations = std::tuple{operation("lighter", &lightswitch::lighter)};
};

}  // namespace dh::player
