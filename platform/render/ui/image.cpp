/*
 * Works out an image's rectangle from its anchor, offset and size, and registers the component
 * with the UI system while it is enabled.
 */
#include "platform/render/ui/image.h"

#include "platform/render/ui/draw_list.h"
#include "platform/render/ui/ui_system.h"
#include "platform/scene/world.h"

namespace dh {

Vec2 ScreenImage::extent() const {
    // Both sides must be positive: (100, 0) counts as unset and falls through to the defaults.
    if (size.x > 0 && size.y > 0) return size;
    if (texture && texture->width() > 0) return {static_cast<float>(texture->width()), static_cast<float>(texture->height())};
    return {64, 64};
}

ScreenRect ScreenImage::rect(const ScreenLayout& layout) const { return layout.place(anchor, offset, extent()); }

ScreenRect ScreenImage::rect() const { return rect(screen_layout(world())); }

void ScreenImage::draw(DrawList& out, const ScreenLayout& layout) const { out.image(rect(layout), texture, color); }

void ScreenImage::on_enable() {
    // A world without a UI system is tolerated.
    if (UiSystem* ui = UiSystem::find(world())) ui->attach(*this);
}

void ScreenImage::on_disable() {
    if (UiSystem* ui = UiSystem::find(world())) ui->detach(*this);
}

}  // namespace dh
