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

RenderSettings Environment::settings() const {
    RenderSettings s;
    s.fog = fog;
    s.fog_color = fog_color;
    s.fog_mode = fog_mode;
    s.fog_density = fog_density;
    s.fog_start = fog_start;
    s.fog_end = fog_end;
    s.ambient = ambient;
    s.sky = sky;
    s.brightness = brightness;
    return s;
}

void Environment::on_enable() {
    if (Renderer* r = Renderer::of(world())) r->settings() = settings();
}

}  // namespace dh
