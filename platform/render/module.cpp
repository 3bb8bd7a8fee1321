/*
 * Ties the render code to the rest of the program in two steps. The first fills the component
 * registry with the kinds scene files name and hands over the window loop; the second equips one
 * world with asset loaders, the renderer, the UI and animation. The registry is one shared
 * instance, while the second step is repeated for each world that should have rendering.
 */
#include "platform/render/module.h"

#include <memory>

#include "platform/render/camera.h"
#include "platform/render/cells.h"
#include "platform/render/environment.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/model.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_grid.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/renderer.h"
#include "platform/render/terrain.h"
#include "platform/render/texture.h"
#include "platform/render/anim/anim_module.h"
#include "platform/render/ui/ui_module.h"
#include "platform/render/vr/vr_module.h"
#include "platform/render/window_loop.h"
#include "platform/scene/application.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace dh {

void register_render_module() {
    ComponentRegistry& r = ComponentRegistry::instance();
    r.add<Camera>("Camera");
    r.add<Light>("Light");
    r.add<MeshFilter>("MeshFilter");
    r.add<MeshRenderer>("MeshRenderer");
    r.add<Environment>("Environment");
    r.add<MeshGrid>("MeshGrid");
    r.add<Terrain>("Terrain");
    r.add<VisibilityCell>("VisibilityCell");
    r.add<VisibilityPortal>("VisibilityPortal");
    register_ui_components();
    register_anim_components();
    register_vr_components();
    // Passes a function pointer; no window opens at this point.
    set_window_runner(&run_window);
}

void install_render_module(World& world, const RenderConfig& config) {
    AssetLibrary& assets = world.assets();
    assets.register_loader<Mesh>(&load_mesh);
    assets.register_loader<Texture>(&load_texture);
    assets.register_loader<Material>(&load_material);
    world.add_subsystem(std::make_unique<Renderer>(world, config));
    install_ui(world);
    install_anim(world);
    // Comes after the mesh and material loaders are in place, as it adds model forms of those
    // values.
    install_models(assets);
}

void install_render_module(World& world) { install_render_module(world, RenderConfig{}); }

}  // namespace dh
