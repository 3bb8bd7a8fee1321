/*
 * Stores local position, rotation and scale, and derives the world values from them on demand.
 * Local setters mark the subtree dirty; world getters run `update`, which refreshes the parent
 * chain first. World setters convert into the parent's space and then use the local setters.
 * Re-parenting moves ownership of the object, then marks its subtree dirty.
 */
#include "platform/scene/placement.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/scene/object.h"
#include "platform/scene/scene.h"

namespace dh {

// The handle in a reference is the owning object's, so resolving goes from that object back to its
// placement.
Placement* RefAccess<Placement>::resolve(Object* o) { return &static_cast<SceneObject*>(o)->placement(); }
Object* RefAccess<Placement>::owner(Placement* p) { return &p->object(); }

void Placement::mark_dirty() {
    if (dirty_) return;  // a dirty node's descendants are already dirty
    dirty_ = true;
    for (const auto& c : owner_->children()) c->placement().mark_dirty();
}

void Placement::update() const {
    if (!dirty_) return;
    if (Placement* p = parent()) {
        // The parent goes first: its cached values are read below, and a clean node under a dirty
        // parent would miss later changes, because `mark_dirty` stops at the parent.
        p->update();
        world_rot_ = glm::normalize(p->world_rot_ * local_rot_);
        world_scale_ = p->world_scale_ * local_scale_;
        world_matrix_ = p->world_matrix_ * glm::translate(Mat4(1), local_pos_) * glm::mat4_cast(local_rot_) *
                        glm::scale(Mat4(1), local_scale_);
    } else {
        world_pos_ = local_pos_;
        world_rot_ = local_rot_;
        world_scale_ = local_scale_;
        world_matrix_ = glm::translate(Mat4(1), local_pos_) * glm::mat4_cast(local_rot_) *
                        glm::scale(Mat4(1), local_scale_);
    }
    world_pos_ = Vec3(world_matrix_[3]);
    dirty_ = false;
}

void Placement::set_local_position(Vec3 p) {
    local_pos_ = p;
    mark_dirty();
}

void Placement::set_local_rotation(Quat q) {
    local_rot_ = glm::normalize(q);
    mark_dirty();
}

void Placement::set_local_scale(Vec3 s) {
    local_scale_ = s;
    mark_dirty();
}

Vec3 Placement::position() const {
    update();
    return world_pos_;
}
Quat Placement::rotation() const {
    update();
    return world_rot_;
}
Vec3 Placement::lossy_scale() const {
    update();
    return world_scale_;
}
const Mat4& Placement::world_matrix() const {
    update();
    return world_matrix_;
}

void Placement::set_position(Vec3 p) {
    if (Placement* parent_p = parent()) set_local_position(parent_p->inverse_transform_point(p));
    else set_local_position(p);
}

void Placement::set_rotation(Quat q) {
    if (Placement* parent_p = parent()) set_local_rotation(glm::inverse(parent_p->rotation()) * q);
    else set_local_rotation(q);
}

void Placement::set_pose(Vec3 position, Quat rotation) {
    set_rotation(rotation);
    set_position(position);
}

Vec3 Placement::transform_point(Vec3 local) const { return Vec3(world_matrix() * Vec4(local, 1)); }

Vec3 Placement::inverse_transform_point(Vec3 world) const {
    return Vec3(glm::inverse(world_matrix()) * Vec4(world, 1));
}

void Placement::look_at(Vec3 point, Vec3 up) {
    Vec3 dir = point - position();
    // Closer than 1e-6 units there is no usable direction, so the rotation stays as it is.
    if (glm::dot(dir, dir) < 1e-12f) return;
    set_rotation(look_rotation(dir, up));
}

void Placement::rotate(Vec3 axis, float degrees, bool local) {
    Quat r = angle_axis(degrees, axis);
    // Multiplying on the right turns about the object's own axes, on the left about world axes.
    if (local) set_local_rotation(local_rot_ * r);
    else set_rotation(r * rotation());
}

Placement* Placement::parent() const {
    SceneObject* p = owner_->parent();
    return p ? &p->placement() : nullptr;
}

void Placement::set_parent(Placement* parent, bool keep_world) {
    // The world pose is read before the move, while the old parent still determines it.
    Vec3 pos = position();
    Quat rot = rotation();
    Vec3 scale = lossy_scale();
    SceneObject& self = *owner_;
    std::unique_ptr<SceneObject> moved =
        self.parent() ? self.parent()->release(self) : self.scene().release_root(self);
    if (parent) parent->object().adopt(std::move(moved));
    else self.scene().adopt_root(std::move(moved));
    dirty_ = false;  // the new parent's state says nothing about this subtree: mark it all
    mark_dirty();
    if (keep_world) {
        Vec3 parent_scale = parent ? parent->lossy_scale() : Vec3(1);
        set_rotation(rot);
        set_position(pos);
        // World scale 6 under a parent of scale 2 becomes local scale 3; the floor avoids dividing
        // by a zero parent scale.
        set_local_scale(scale / glm::max(parent_scale, Vec3(1e-6f)));
    }
}

Ref<Placement> Placement::find(std::string_view path) const {
    Ref<SceneObject> o = owner_->find(path);
    // The label is passed on so that a MissingReference thrown for an empty result can carry it.
    Ref<Placement> r(o ? &o->placement() : nullptr, o.label());
    return r;
}

}  // namespace dh
