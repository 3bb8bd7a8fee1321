/*
 * Makes the UI's component types known by scene name and gives a world the font and texture
 * loaders and the UI system they need.
 */
#include "platform/render/ui/ui_module.h"

#include "platform/render/ui/image.h"
#include "platform/render/ui/screen_control.h"
#include "platform/render/ui/text_element.h"
#include "platform/render/ui/ui_system.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace dh {

void register_ui_components() {
    auto& r = ComponentRegistry::instance();
    r.add<TextElement>("TextElement");
    r.add<ScreenImage>("Image");
    r.add<ScreenControl>("ScreenControl");
}

void install_ui(World& world) {
    // Each step looks first, so loaders already registered are kept and a second call adds no
    // second UiSystem.
    if (!world.assets().has_loader<Font>()) world.assets().register_loader<Font>(&load_font);
    if (!world.assets().has_loader<Texture>()) world.assets().register_loader<Texture>(&load_texture);
    if (!UiSystem::find(world)) world.add_subsystem(std::make_unique<UiSystem>(world));
}

}  // namespace dh
