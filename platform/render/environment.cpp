/*
 * Carries a scene's render settings into those of the world's renderer: all of them on enable,
 * afterwards only the fields that changed. written_ remembers what was last sent and is the basis
 * for that comparison.
 */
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
    written_ = settings();
    if (Renderer* r = Renderer::of(world())) r->settings() = written_;
}

void Environment::on_fields_changed() {
    Renderer* r = Renderer::of(world());
    if (!r) return;
    RenderSettings& live = r->settings();
    auto take = [&](auto RenderSettings::*m) {
        // Compared with written_, not the live value: if this density is still 0.01 as last sent
        // and game code made the live one 0.05, 0.05 stays.
        if (this->*m != written_.*m) live.*m = written_.*m = this->*m;
    };
    take(&RenderSettings::fog);
    take(&RenderSettings::fog_color);
    take(&RenderSettings::fog_mode);
    take(&RenderSettings::fog_density);
    take(&RenderSettings::fog_start);
    take(&RenderSettings::fog_end);
    take(&RenderSettings::ambient);
    take(&RenderSettings::sky);
    take(&RenderSettings::brightness);
}

}  // namespace dh
