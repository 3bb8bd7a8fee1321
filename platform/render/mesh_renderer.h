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
    /// True while the first slot holds the instance `material()` made.
    bool has_instance() const { return !materials.empty() && materials[0] && instance_.lock() == materials[0]; }

    void on_create() override;
    void on_enable() override;
    void on_disable() override;
    /// A "material" written by name takes the first slot, shared.
    void on_fields_changed() override;

private:
    void take_first();
    std::weak_ptr<Material> instance_;  // what `material()` made; a new first material is shared again
};

}  // namespace dh
