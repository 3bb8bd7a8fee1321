#include "interaction/DoorPiece.h"

#include <algorithm>
#include <string>

#include "interaction/Door.h"
#include "interaction/Door_close_one.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/collider.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"

namespace dh::interaction {

namespace {

std::shared_ptr<Material> or_file(std::shared_ptr<Material> m, World& world, const char* file) {
    return m ? m : world.assets().load<Material>(file);
}

/// A primitive shape drawn in `material`, under `parent`.
SceneObject& add_shape(World& world, SceneObject& parent, const char* name, const char* mesh,
                       const std::shared_ptr<Material>& material) {
    SceneObject& o = world.create_object(name, &parent);
    o.add<MeshFilter>().set_mesh(world.assets().load<Mesh>(mesh));  // shared: drawn instanced
    o.add<MeshRenderer>().set_material(material);
    return o;
}

/// Whether the door's hinge is on its Right edge, from whichever door behaviour it carries.
bool hinged_right(const SceneObject& o) {
    if (auto d = o.get<Door>()) return d->HingeSide == Door::SideOfHinge::Right;
    if (auto d = o.get<Door_close_one>()) return d->HingeSide == Door_close_one::SideOfHinge::Right;
    return false;
}

}  // namespace

void DoorPiece::on_create() {
    World& w = world();
    SceneObject& leaf = object();
    Placement& p = leaf.placement();
    const Vec3 size = p.local_scale();
    if (size.x <= 0 || size.y <= 0 || size.z <= 0) return;

    // Work in the door's own frame with the width along `across` and the faces along `out`; the
    // same rule as the hinge: equal extents count as wide along z.
    const bool wide_x = size.x > size.z;
    const Vec3 across = wide_x ? kRight : kForward;
    const Vec3 out = wide_x ? kForward : kRight;
    const float width = wide_x ? size.x : size.z;
    const float thick = wide_x ? size.z : size.x;
    const float height = size.y;
    // Left hinges on local -x (wide along x) or +z (wide along z); the handle goes on the other edge.
    const float hinge_sign = (wide_x ? -1.0f : 1.0f) * (hinged_right(leaf) ? -1.0f : 1.0f);

    if (!leaf.get<MeshRenderer>()) {
        leaf.add<MeshFilter>().set_mesh(w.assets().load<Mesh>("box"));
        leaf.add<MeshRenderer>().set_material(or_file(wood, w, "materials/door_wood.json"));
    }
    if (!leaf.get<Collider>()) leaf.add<BoxCollider>();

    // Children take the leaf's scale: give each its world size and offset divided by it.
    auto place = [&](SceneObject& o, Vec3 world_offset, Vec3 world_size) {
        o.placement().set_local_position(world_offset / size);
        o.placement().set_local_scale(world_size / size);
    };
    auto along = [&](float a, float y, float o) { return across * a + kUp * y + out * o; };
    auto dims = [&](float a, float y, float o) { return glm::abs(across * a + kUp * y + out * o); };

    // A copy of a placed door brings its parts along (the frame, beside it, it does not).
    if (!leaf.child("panel")) {
        const auto panel_mat = or_file(panel, w, "materials/door_panel.json");
        const auto metal_mat = or_file(metal, w, "materials/door_metal.json");
        const float margin = std::min(0.12f, width * 0.15f);
        const float panel_w = width - 2 * margin;
        const float lower_h = (height - 3 * margin) * 0.55f;
        const float upper_h = height - 3 * margin - lower_h;
        for (float face : {1.0f, -1.0f}) {
            const float proud = face * (thick / 2 + 0.006f);
            place(add_shape(w, leaf, "panel", "box", panel_mat), along(0, -height / 2 + margin + lower_h / 2, proud),
                  dims(panel_w, lower_h, 0.012f));
            place(add_shape(w, leaf, "panel", "box", panel_mat), along(0, height / 2 - margin - upper_h / 2, proud),
                  dims(panel_w, upper_h, 0.012f));
            const float handle_at = -hinge_sign * (width / 2 - std::min(0.09f, width * 0.12f));
            const float handle_y = std::min(handle_height, height * 0.8f) - height / 2;
            place(add_shape(w, leaf, "handle plate", "box", metal_mat),
                  along(handle_at, handle_y, face * (thick / 2 + 0.006f)), dims(0.05f, 0.16f, 0.012f));
            // The lever points from its rose towards the hinge side.
            place(add_shape(w, leaf, "handle", "box", metal_mat),
                  along(handle_at + hinge_sign * 0.05f, handle_y + 0.03f, face * (thick / 2 + 0.05f)),
                  dims(0.13f, 0.024f, 0.024f));
            place(add_shape(w, leaf, "handle stem", "box", metal_mat),
                  along(handle_at, handle_y + 0.03f, face * (thick / 2 + 0.03f)), dims(0.02f, 0.02f, 0.05f));
        }
        for (float y : {height / 2 - 0.25f, -height / 2 + 0.25f}) {
            SceneObject& knuckle = add_shape(w, leaf, "hinge knuckle", "cylinder", metal_mat);
            // A cylinder is 2 high and 1 across: scale it to 0.12 by 0.03.
            place(knuckle, along(hinge_sign * width / 2, y, 0), Vec3(0.03f, 0.06f, 0.03f));
        }
    }

    if (!build_frame) return;
    SceneObject& f = w.create_object(leaf.name() + " frame", leaf.parent());
    f.placement().set_local_position(p.local_position());
    f.placement().set_local_rotation(p.local_rotation());
    const auto frame_mat = or_file(frame, w, "materials/door_frame.json");
    const float gap = 0.006f;
    const float fw = frame_width, depth = std::max(frame_depth, thick);
    auto member = [&](const char* name, Vec3 offset, Vec3 dim) {
        SceneObject& m = add_shape(w, f, name, "box", frame_mat);
        m.placement().set_local_position(offset);
        m.placement().set_local_scale(dim);
        m.add<BoxCollider>();
    };
    const float jamb_h = height + gap + fw;
    for (float side : {-1.0f, 1.0f})
        member("jamb", along(side * (width / 2 + gap + fw / 2), (gap + fw) / 2, 0), dims(fw, jamb_h, depth));
    member("lintel", along(0, height / 2 + gap + fw / 2, 0), dims(width + 2 * (gap + fw), fw, depth));
}

}  // namespace dh::interaction
