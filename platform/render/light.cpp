/*
 * Attaches a light to its world's Renderer on enable and detaches it on disable, if there is one.
 */
#include "platform/render/light.h"

#include "platform/render/renderer.h"
#include "platform/scene/world.h"

namespace dh {

void Light::on_enable() {
    if (Renderer* r = Renderer::of(world())) r->attach(*this);
}

void Light::on_disable() {
    if (Renderer* r = Renderer::of(world())) r->detach(*this);
}

}  // namespace dh
