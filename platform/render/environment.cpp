#include "platform/render/environment.h"

#include <stdexcept>

#include "platform/render/renderer.h"
#include "platform/scene/world.h"

namespace dh {

RenderSettings& RenderSettings::of(World& world) {
    Renderer* r = Renderer::of(world);
    if (!r) throw std::logic_error("render settings: the render module is not installed in this world");
    return r->settings();
}

void Environment::on_enable() {
    if (Renderer* r = Renderer::of(world())) r->settings() = settings();
}

}  // namespace dh
