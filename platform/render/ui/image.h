#pragma once
// An on-screen image: a texture (or a plain colour when it has none) tinted by a colour whose
// alpha fades it, hung on the screen by an anchor. Scene name "Image"; the class is ScreenImage
// because Image is the renderer's pixel buffer.

#include <memory>

#include "platform/render/texture.h"
#include "platform/render/ui/screen_rect.h"
#include "platform/scene/component.h"
#include "platform/scene/fields.h"

namespace dh {

class DrawList;

class ScreenImage : public Component {
public:
    /// Empty: a rectangle of `color`.
    std::shared_ptr<Texture> texture;
    Color color{1, 1, 1, 1};
    Anchor anchor = Anchor::Centre;
    Vec2 offset{0};
    /// Pixels; (0, 0) takes the texture's size (64 x 64 without one).
    Vec2 size{0};
    int order = 0;

    static constexpr auto fields = std::tuple{
        field("texture", &ScreenImage::texture), field("color", &ScreenImage::color),
        field("anchor", &ScreenImage::anchor),   field("offset", &ScreenImage::offset),
        field("size", &ScreenImage::size),       field("order", &ScreenImage::order)};

    /// The size in use, after the texture's default.
    Vec2 extent() const;
    ScreenRect rect(Vec2 screen) const;
    /// Adds the image's drawing for a screen of `screen` pixels.
    void draw(DrawList& out, Vec2 screen) const;

    void on_enable() override;
    void on_disable() override;
};

}  // namespace dh
