#pragma once
// The placement of a scene object: local position, orientation and scale under its parent,
// with world-space views computed lazily.

#include "platform/base/math.h"
#include "platform/scene/ref.h"

namespace dh {

class SceneObject;

class Placement {
public:
    explicit Placement(SceneObject& owner) : owner_(&owner) {}
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;

    SceneObject& object() const { return *owner_; }

    Vec3 local_position() const { return local_pos_; }
    Quat local_rotation() const { return local_rot_; }
    Vec3 local_scale() const { return local_scale_; }
    Vec3 local_euler_angles() const { return to_euler(local_rot_); }
    void set_local_position(Vec3 p);
    void set_local_rotation(Quat q);
    void set_local_scale(Vec3 s);
    void set_local_euler_angles(Vec3 degrees) { set_local_rotation(from_euler(degrees)); }

    /// World-space pose.
    Vec3 position() const;
    Quat rotation() const;
    Vec3 euler_angles() const { return to_euler(rotation()); }
    /// World scale as far as a scale can describe it (exact without rotated non-uniform parents).
    Vec3 lossy_scale() const;
    const Mat4& world_matrix() const;
    void set_position(Vec3 p);
    void set_rotation(Quat q);
    void set_euler_angles(Vec3 degrees) { set_rotation(from_euler(degrees)); }
    /// Sets world position and rotation together.
    void set_pose(Vec3 position, Quat rotation);

    Vec3 forward() const { return rotation() * kForward; }
    Vec3 up() const { return rotation() * kUp; }
    Vec3 right() const { return rotation() * kRight; }

    Vec3 transform_point(Vec3 local) const;
    Vec3 inverse_transform_point(Vec3 world) const;
    Vec3 transform_direction(Vec3 local) const { return rotation() * local; }
    Vec3 inverse_transform_direction(Vec3 world) const { return glm::inverse(rotation()) * world; }

    /// Turns forward towards a world point, keeping up as close to `up` as possible.
    void look_at(Vec3 point, Vec3 up = kUp);
    /// Rotates by `degrees` about an axis given in world space (or local when `local` is true).
    void rotate(Vec3 axis, float degrees, bool local = false);
    void translate(Vec3 world_offset) { set_position(position() + world_offset); }

    /// Parent placement, or nullptr at the root.
    Placement* parent() const;
    /// Re-parents the owner; keeps the world pose when keep_world is true, else the local pose.
    void set_parent(Placement* parent, bool keep_world = true);

    /// Direct child by name, or a child path "a/b/c"; empty when not found (inactive ones too).
    Ref<Placement> find(std::string_view path) const;

private:
    friend class SceneObject;
    void mark_dirty();
    void update() const;

    SceneObject* owner_;
    Vec3 local_pos_{0};
    Quat local_rot_{1, 0, 0, 0};
    Vec3 local_scale_{1};

    mutable bool dirty_ = true;
    mutable Vec3 world_pos_{0};
    mutable Quat world_rot_{1, 0, 0, 0};
    mutable Vec3 world_scale_{1};
    mutable Mat4 world_matrix_{1};
};

template <>
struct RefAccess<Placement> {
    static Placement* resolve(Object* o);
    static Object* owner(Placement* p);
};

}  // namespace dh
