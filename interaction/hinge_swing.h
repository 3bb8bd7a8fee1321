#pragma once
// What the two hinged-door behaviours share: the pivot set-up on the door's vertical edge and the
// swing that turns the pivot towards one of two stored rotations a little further each frame.
// Both work on any door type with the same fields (StartAngle, EndAngle, HingeSide, Speed,
// TimesMoveable, n, Running, EndRot, StartRot, State, hinge).

#include <cmath>

#include "platform/scene/behaviour.h"

namespace dh::interaction {

/// Where the hinge of a door goes, from its world position and yaw and its local x and z extents.
/// `right` picks the opposite edge of the left one; equal extents count as wide along z.
Vec3 hinge_point(Vec3 position, float yaw_degrees, float sx, float sz, bool right);

/// The turn in degrees between two orientations, exact enough to tell 0.01 degrees apart.
double turn_between(Quat a, Quat b);

/// True when two orientations are the same turn (q and -q included).
bool same_turn(Quat a, Quat b);

/// Creates the pivot "hinge" at the scene root on the door's edge and hangs the door from it.
template <class D>
void set_up_hinge(D& door) {
    SceneObject& hinge = door.world().create_object("hinge");
    door.hinge = Ref<SceneObject>(&hinge);
    Placement& p = door.object().placement();
    const Vec3 local_euler = p.local_euler_angles();
    const Vec3 scale = p.local_scale();
    hinge.placement().set_position(
        hinge_point(p.position(), p.euler_angles().y, scale.x, scale.z, door.HingeSide == D::SideOfHinge::Right));
    p.set_parent(&hinge.placement(), true);
    hinge.placement().set_local_euler_angles({local_euler.x, -door.StartAngle, local_euler.z});
    door.StartRot = from_euler({0, -door.StartAngle, 0});
    door.EndRot = from_euler({0, -door.EndAngle, 0});
}

/// One swing of `door`: towards EndRot or StartRot as State says, flipping State first when the
/// hinge already stands there. Ends at once when the door has used up its swings. The door is
/// reached through a reference, so a door destroyed mid-swing ends the routine.
template <class D>
Routine swing_hinge(Ref<D> door) {
    if (door->TimesMoveable != 0 && door->n >= door->TimesMoveable) co_return;
    if (same_turn(door->hinge->placement().rotation(), door->State == 0 ? door->EndRot : door->StartRot))
        door->State = door->State == 0 ? 1 : 0;
    const Quat finalRotation = door->State == 0 ? door->EndRot : door->StartRot;
    for (;;) {
        Placement& hinge = door->hinge->placement();
        if (std::abs(turn_between(finalRotation, hinge.rotation())) <= 0.01) break;
        door->Running = true;
        hinge.set_rotation(nlerp(hinge.rotation(), finalRotation, door->time().delta() * door->Speed));
        co_await end_of_frame();
    }
    door->Running = false;
    if (door->TimesMoveable != 0) ++door->n;
    else door->n = 0;
}

}  // namespace dh::interaction
