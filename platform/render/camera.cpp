/*
 * Converts between viewport points and world space for a perspective view, picks the main camera,
 * and attaches cameras to the world's renderer while they are enabled. Both conversions use the
 * same half height and width of the view at depth 1, so they must change together.
 */
#include "platform/render/camera.h"

#include <cmath>

#include "platform/render/renderer.h"
#include "platform/scene/world.h"

namespace dh {

float Camera::aspect_ratio() const {
    if (aspect > 0) return aspect;
    const Application& app = world().app();
    return app.screen_height() > 0 ? static_cast<float>(app.screen_width()) / static_cast<float>(app.screen_height())
                                   : 1.0f;
}

Ray Camera::viewport_point_to_ray(Vec2 viewport) const {
    const Placement& p = object().placement();
    float hh = std::tan(glm::radians(fov) * 0.5f);
    float hw = hh * aspect_ratio();
    Vec3 local((viewport.x * 2 - 1) * hw, (viewport.y * 2 - 1) * hh, 1);
    Vec3 dir = glm::normalize(p.rotation() * local);
    Vec3 forward = p.forward();
    // A slanted ray travels further to reach the near plane: 60 degrees off the axis the dot
    // product is 0.5, so it starts 2 x near from the eye.
    return {p.position() + dir * (near / glm::dot(dir, forward)), dir};
}

Vec3 Camera::world_to_viewport_point(Vec3 world) const {
    const Placement& p = object().placement();
    Vec3 local = glm::inverse(p.rotation()) * (world - p.position());
    float hh = std::tan(glm::radians(fov) * 0.5f);
    float hw = hh * aspect_ratio();
    // Dividing by a depth near zero would blow up, so the centre is returned.
    if (std::fabs(local.z) < 1e-6f) return {0.5f, 0.5f, local.z};
    return {(local.x / (local.z * hw)) * 0.5f + 0.5f, (local.y / (local.z * hh)) * 0.5f + 0.5f, local.z};
}

Ref<Camera> Camera::main(World& world) {
    for (const Ref<SceneObject>& o : world.find_all_with_tag("MainCamera"))
        for (const Ref<Camera>& c : o->get_all<Camera>())
            if (c->enabled()) return c;
    return Ref<Camera>(nullptr, "main camera");
}

void Camera::on_enable() {
    if (Renderer* r = Renderer::of(world())) r->attach(*this);
}

void Camera::on_disable() {
    if (Renderer* r = Renderer::of(world())) r->detach(*this);
}

}  // namespace dh
