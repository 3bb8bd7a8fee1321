#pragma once
// The mesh renderer component: draws its object's mesh filter with one material per sub-mesh
// (materials past the last sub-mesh draw the last sub-mesh again). Reading `material()` gives the
// renderer its own copy of the shared material on first use, so writing it changes this
// renderer only; `shared_material()` is the one every renderer of that material shares.

#include <memory>
#include <vector>

#include "platform/render/material.h"
#include "platform/scene/component.h"
#include "platform/scene/fields.h"

namespace dh {

class MeshRenderer : public Component {
    std::shared_ptr<Material> first_;  // "material": shorthand for a single material in scene data

public:
    std::vector<std::shared_ptr<Material>> materials;
    /// Whether this renderer's mesh throws shadows of shadowing lights.
    bool cast_shadows = true;

    static constexpr auto fields = std::tuple{field("materials", &MeshRenderer::materials),
                                              field("material", &MeshRenderer::first_),
                                              field("cast_shadows", &MeshRenderer::cast_shadows)};

    /// This renderer's own instance of its first material, made on first use. Throws
    /// MissingReference when the renderer has no material.
    std::shared_ptr<Material> material();
    /// The first material as shared with other renderers (after `material()`, the instance).
    std::shared_ptr<Material> shared_material() const;
    /// Puts `m` in the first slot, shared; a previous instance is dropped.
    void set_material(std::shared_ptr<Material> m);
    void set_shared_material(std::shared_ptr<Material> m) { set_material(std::move(m)); }
    /// True once `material()` has made this renderer's own instance.
    bool has_instance() const { return instanced_; }

    void on_create() override;
    void on_enable() override;
    void on_disable() override;

private:
    bool instanced_ = false;
};

}  // namespace dh
