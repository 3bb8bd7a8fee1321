#pragma once
// An on-screen text element: a block of text in a colour (its alpha fades it), at a size, hung
// on the screen by an anchor and an offset, wrapped to a width when it has one. Sizes are in
// reference pixels (see ScreenLayout). Scene name "TextElement".

#include <memory>
#include <string>

#include "platform/render/ui/font.h"
#include "platform/render/ui/screen_rect.h"
#include "platform/scene/component.h"
#include "platform/scene/fields.h"

namespace dh {

class DrawList;

/// How the lines of a text block line up; auto follows the anchor's side.
enum class TextAlignment { Auto, Left, Centre, Right };

template <>
struct EnumNames<TextAlignment> {
    static constexpr std::pair<TextAlignment, const char*> names[] = {{TextAlignment::Auto, "auto"},
                                                                      {TextAlignment::Left, "left"},
                                                                      {TextAlignment::Centre, "centre"},
                                                                      {TextAlignment::Right, "right"}};
};

/// The alignment a block uses under an anchor.
TextAlign resolve_alignment(TextAlignment a, Anchor anchor);

class TextElement : public Component {
public:
    /// Font size in reference pixels (ascent to descent).
    float size = 24;
    Anchor anchor = Anchor::Centre;
    /// Reference pixels right and down from the anchored position.
    Vec2 offset{0};
    TextAlignment align = TextAlignment::Auto;
    /// Empty: the default font.
    std::shared_ptr<Font> font;
    /// Higher orders draw later (on top); equal orders draw in scene order.
    int order = 0;
    /// Width of the block in reference pixels: lines wrap at spaces to fit it. 0: lines break
    /// only at '\n' and the block is as wide as its widest line.
    float width = 0;
    /// While the text shows, clicks and touches on it do not reach the controls under it.
    bool block_input = true;

    const std::string& text() const { return text_; }
    void set_text(std::string text) { text_ = std::move(text); }
    Color color() const { return color_; }
    void set_color(Color c) { color_ = c; }

    /// True when it draws something: text in a colour that is not fully transparent.
    bool visible() const { return !text_.empty() && color_.a > 0; }

    /// The font in use and its face at this element's size on a screen (on the world's).
    std::shared_ptr<Font> font_in_use() const;
    const FontFace& face(const ScreenLayout& layout) const;
    const FontFace& face() const;
    /// The text as drawn: wrapped to the width when there is one.
    std::string wrapped_text(const ScreenLayout& layout) const;
    /// The text block in screen pixels, on a screen (on the world's).
    ScreenRect rect(const ScreenLayout& layout) const;
    ScreenRect rect() const;
    /// Adds the element's drawing on a screen.
    void draw(DrawList& out, const ScreenLayout& layout) const;

    void on_enable() override;
    void on_disable() override;

private:
    std::string text_;
    Color color_{1, 1, 1, 1};

public:
    static constexpr auto fields = std::tuple{
        field("text", &TextElement::text_),     field("color", &TextElement::color_), field("size", &TextElement::size),
        field("anchor", &TextElement::anchor), field("offset", &TextElement::offset), field("align", &TextElement::align),
        field("font", &TextElement::font),     field("order", &TextElement::order), field("width", &TextElement::width),
        field("block_input", &TextElement::block_input)};
};

}  // namespace dh
