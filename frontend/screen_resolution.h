#pragma once
// Shows the screen's width and height in pixels in two texts when its scene begins and again
// every second.

#include "platform/render/ui/text_element.h"
#include "platform/scene/behaviour.h"

namespace dh::frontend {

class screen_resolution : public Behaviour {
public:
    Ref<TextElement> width;
    Ref<TextElement> height;

    void on_first_frame() override;
    void refresh();

    static constexpr auto fields =
        std::tuple{field("width", &screen_resolution::width), field("height", &screen_resolution::height)};
    static constexpr auto operations = std::tuple{operation("refresh", &screen_resolution::refresh)};
};

}  // namespace dh::frontend
