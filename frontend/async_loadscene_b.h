#pragma once
// A loading screen that waits for the Space key to be released, then shows a pulsing
// "Loading..." and loads the normal play scene (index 1, "MainBHouseWorking2") in the
// background, letting it in once loading is complete.

#include "platform/render/ui/text_element.h"
#include "platform/scene/behaviour.h"

namespace dh::frontend {

class async_loadscene_b : public Behaviour {
public:
    /// The load has been asked for; the text pulses every frame.
    bool loadScene = false;
    /// Not read: the routine always loads index 1.
    std::int32_t scene = 0;
    Ref<TextElement> loadingText;

    void on_frame() override;
    Routine LoadNewScene();

    static constexpr auto fields = std::tuple{field("loadScene", &async_loadscene_b::loadScene),
                                              field("scene", &async_loadscene_b::scene),
                                              field("loadingText", &async_loadscene_b::loadingText)};
};

}  // namespace dh::frontend
