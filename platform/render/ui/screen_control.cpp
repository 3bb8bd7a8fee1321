/*
 * Holds the press state of a control and runs its bindings as that state changes. A press records
 * its source, which makes the control count as pressed until release or on_disable sets the source
 * back to None; the UI system compares source and finger id to find whose release ends it.
 * Enabling and disabling attach it to and detach it from the world's UI system, if there is one.
 */
#include "platform/render/ui/screen_control.h"

#include <algorithm>
#include <cmath>

#include "platform/render/ui/draw_list.h"
#include "platform/render/ui/ui_system.h"
#include "platform/scene/object.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace dh {

ScreenRect ScreenControl::rect(const ScreenLayout& layout) const { return layout.place(anchor, offset, size); }

ScreenRect ScreenControl::rect() const { return rect(screen_layout(world())); }

bool ScreenControl::pressed_by(Source source, std::int64_t touch_id) const {
    return source_ == source && (source != Source::Touch || touch_id_ == touch_id);
}

void ScreenControl::note(const char* event) const {
    Trace& trace = world().trace();
    if (trace.enabled()) trace.emit("control", {{"object", object().path()}, {"action", event}});
}

void ScreenControl::press(Source source, std::int64_t touch_id) {
    if (pressed()) return;
    // None means not pressed, so a press given that source is stored as Pointer.
    source_ = source == Source::None ? Source::Pointer : source;
    touch_id_ = touch_id;
    note("press");
    on_press.run(world());
}

void ScreenControl::release(bool over) {
    if (!pressed()) return;
    // Cleared before the bindings run, so a release called from one of them finds nothing pressed
    // and returns.
    source_ = Source::None;
    note("release");
    on_release.run(world());
    if (over) {
        note("click");
        // The click may switch this control off or destroy it.
        World& w = world();
        // Once the click bindings have run only w and self are used, not members of this object.
        Ref<ScreenControl> self(this);
        on_click.run(w);
        if (UiSystem* ui = UiSystem::find(w)) ui->control_clicked(self.get());
    }
}

void ScreenControl::click() {
    press(Source::Pointer);
    release(true);
}

void ScreenControl::draw(DrawList& out, const ScreenLayout& layout, bool focused) const {
    const ScreenRect r = rect(layout);
    Color c = color;
    if (pressed()) c = {c.r * 0.7f, c.g * 0.7f, c.b * 0.7f, c.a};
    out.image(r, image, c);
    // The outline is 3 reference pixels in whole screen pixels, at least 1: a scale of 1.5 gives
    // 4.5, rounded to 5.
    if (focused) out.frame(r, std::max(1.0f, std::round(3 * layout.scale())), {1, 0.85f, 0.3f, 1});
    if (label.empty()) return;
    std::shared_ptr<Font> f = font ? font : Font::default_font();
    const FontFace& face = f->face(static_cast<int>(std::lround(label_size * layout.scale())));
    const Vec2 extent = face.measure(label);
    // Centres the measured label in the control; floor puts its corner on a whole pixel.
    const ScreenRect block{std::floor(r.x + (r.width - extent.x) * 0.5f), std::floor(r.y + (r.height - extent.y) * 0.5f),
                           extent.x, extent.y};
    out.text(block, f, face, label, label_color, TextAlign::Centre, r);
}

void ScreenControl::on_enable() {
    if (UiSystem* ui = UiSystem::find(world())) ui->attach(*this);
}

void ScreenControl::on_disable() {
    // A control switched off while held forgets the press without running its release.
    source_ = Source::None;
    if (UiSystem* ui = UiSystem::find(world())) ui->detach(*this);
}

}  // namespace dh
