#pragma once
// An on-screen image: a texture (or a plain colour when it has none) tinted by a colour whose
// alpha fades it, hung on the screen by an anchor; sizes in reference pixels (see ScreenLayout).
// While it shows it keeps clicks and touches from the controls under it, unless told not to.
// Scene name "Image"; the class is ScreenImage because Image is the renderer's pixel buffer.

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
    /// Reference pixels; (0, 0) takes the texture's size (64 x 64 without one).
    Vec2 size{0};
    int order = 0;
    /// While the image shows, clicks and touches on it do not reach the controls under it.
    bool block_input = true;

    static constexpr auto fields = std::tuple{
        field("texture", &ScreenImage::texture), field("color", &ScreenImage::color),
        field("anchor", &ScreenImage::anchor),   field("offset", &ScreenImage::offset),
        field("size", &ScreenImage::size),       field("order", &ScreenImage::order),
        field("block_input", &ScreenImage::block_input)};

    /// The size in use in reference pixels, after the texture's default.
    Vec2 extent() const;
    /// True when it draws something: a colour that is not fully transparent.
    bool visible() const { return color.a > 0; }
    /// The image in screen pixels, on a screen (on the world's).
    ScreenRect rect(const ScreenLayout& layout) const;
    ScreenRect rect() const;
    /// Adds the image's drawing on a screen.
    void draw(DrawList& out, const ScreenLayout& layout) const;

    void on_enable() override;
    void on_disable() override;
};

}  // namespace dh
