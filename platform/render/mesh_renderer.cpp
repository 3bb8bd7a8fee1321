/*
 * Keeps slot 0 of the materials either shared or as this renderer's own clone, and attaches the
 * component to its world's renderer while it is enabled. A material set through the "material"
 * field waits in `first_` until take_first() moves it into slot 0, leaving the other slots as they
 * are.
 */
#include "platform/render/mesh_renderer.h"

#include "platform/render/renderer.h"
#include "platform/scene/world.h"

namespace dh {

void MeshRenderer::take_first() {
    if (first_) {
        if (materials.empty()) materials.push_back(first_);
        else materials[0] = first_;
        first_.reset();
    }
}

void MeshRenderer::on_create() { take_first(); }

void MeshRenderer::on_fields_changed() { take_first(); }

std::shared_ptr<Material> MeshRenderer::material() {
    take_first();
    if (materials.empty() || !materials[0]) throw MissingReference{"material of the mesh renderer"};
    if (!has_instance()) {
        // The clone replaces slot 0 and `instance_` then points at it, so has_instance() holds and
        // later calls return the same copy.
        materials[0] = materials[0]->clone();
        instance_ = materials[0];
    }
    return materials[0];
}

std::shared_ptr<Material> MeshRenderer::shared_material() const {
    if (first_) return first_;
    return materials.empty() ? nullptr : materials[0];
}

void MeshRenderer::set_material(std::shared_ptr<Material> m) {
    first_.reset();
    instance_.reset();
    if (materials.empty()) materials.push_back(std::move(m));
    else materials[0] = std::move(m);
}

void MeshRenderer::on_enable() {
    if (Renderer* r = Renderer::of(world())) r->attach(*this);
}

void MeshRenderer::on_disable() {
    if (Renderer* r = Renderer::of(world())) r->detach(*this);
}

}  // namespace dh
