#pragma once
// Captions for the scripted sounds, when the player's subtitles setting is on: a sound whose clip
// has a caption shows it in the text element for a few seconds.

#include <string>
#include <vector>

#include "platform/render/ui/text_element.h"
#include "platform/scene/behaviour.h"

namespace dh::frontend {

class subtitles : public Behaviour {
public:
    Ref<TextElement> text;
    /// "CLIP=CAPTION": a clip's asset path as the scene names it, and what the caption says.
    std::vector<std::string> captions;
    /// Seconds a caption stays.
    float seconds = 3;

    void on_create() override;
    void on_frame() override;
    void on_destroy() override;
    /// Shows the caption of `clip`, if it has one and subtitles are on.
    void heard(const std::string& clip);

    static constexpr auto fields = std::tuple{field("text", &subtitles::text), field("captions", &subtitles::captions),
                                              field("seconds", &subtitles::seconds)};

private:
    double until_ = -1;
};

}  // namespace dh::frontend
