#pragma once
// An on-screen control: a rectangle with a label and/or an image that runs operations of
// behaviours by name when it is clicked, touched or confirmed with a game controller. Bindings
// are scene data and are checked when the scene loads:
//
//   {"type": "ScreenControl", "label": "Play", "anchor": "bottom", "offset": [0, -40],
//    "on_click": {"target": "Menu", "behaviour": "SceneLoader", "operation": "scene_one"}}
//
// "on_press" runs when a finger, the mouse button or the confirm button goes down on the
// control, "on_release" when it comes up again (wherever it is then), "on_click" when it comes
// up over the control. A control marked "cancel" is a back control: Escape and the controller's
// east button work it while it shows (the one of the newest open panel first). Scene name
// "ScreenControl".

#include <memory>
#include <string>
#include <vector>

#include "platform/render/texture.h"
#include "platform/render/ui/font.h"
#include "platform/render/ui/screen_rect.h"
#include "platform/scene/control_action.h"
#include "platform/scene/component.h"
#include "platform/scene/fields.h"

namespace dh {

class DrawList;

class ScreenControl : public Component {
public:
    std::string label;
    Color label_color{1, 1, 1, 1};
    float label_size = 24;
    /// Empty: the default font.
    std::shared_ptr<Font> font;
    /// Drawn under the label, tinted by `color`; without one the control is a rectangle of `color`.
    std::shared_ptr<Texture> image;
    Color color{0.12f, 0.12f, 0.12f, 0.8f};
    Anchor anchor = Anchor::Centre;
    Vec2 offset{0};
    Vec2 size{200, 56};
    int order = 0;
    /// Position in the game controller's focus order (lower first); negative: never focused.
    int focus_order = 0;
    /// A back control: Escape and the controller's east button work it while it shows.
    bool cancel = false;
    ControlAction on_click, on_press, on_release;

    static constexpr auto fields = std::tuple{
        field("label", &ScreenControl::label),           field("label_color", &ScreenControl::label_color),
        field("label_size", &ScreenControl::label_size), field("font", &ScreenControl::font),
        field("image", &ScreenControl::image),           field("color", &ScreenControl::color),
        field("anchor", &ScreenControl::anchor),         field("offset", &ScreenControl::offset),
        field("size", &ScreenControl::size),             field("order", &ScreenControl::order),
        field("focus_order", &ScreenControl::focus_order), field("cancel", &ScreenControl::cancel),
        field("on_click", &ScreenControl::on_click),
        field("on_press", &ScreenControl::on_press),     field("on_release", &ScreenControl::on_release)};

    /// Where the press came from, so that only the same finger or button releases it.
    enum class Source { None, Pointer, Touch, Pad };

    /// The control's rectangle in screen pixels, on a screen (on the world's).
    ScreenRect rect(const ScreenLayout& layout) const;
    ScreenRect rect() const;
    /// Held by a finger, the mouse button or the confirm button.
    bool pressed() const { return source_ != Source::None; }
    Source press_source() const { return source_; }

    /// Presses the control: runs its press bindings. Ignored while it is already pressed.
    void press(Source source = Source::Pointer, std::int64_t touch_id = 0);
    /// Releases it: runs the release bindings, then the click bindings when `over` is true.
    void release(bool over = true);
    /// A whole click: press and release over the control.
    void click();
    /// True when the press came from this source (and this finger).
    bool pressed_by(Source source, std::int64_t touch_id = 0) const;

    /// Adds the control's drawing: background, focus outline, label.
    void draw(DrawList& out, const ScreenLayout& layout, bool focused) const;

    void on_enable() override;
    void on_disable() override;

private:
    void note(const char* event) const;
    Source source_ = Source::None;
    std::int64_t touch_id_ = 0;
};

}  // namespace dh
