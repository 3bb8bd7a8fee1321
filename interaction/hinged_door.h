#pragma once
// What the two hinged-door behaviours share: their fields, the set-up that hangs the door from a
// pivot "hinge" on one vertical edge, and the swing that turns the pivot towards one of two
// stored rotations a little further each frame. `Door` and `Door_close_one` derive from
// HingedDoor<themselves>, so each has its own SideOfHinge and its own routine name.

#include <cmath>
#include <cstdint>

#include "platform/scene/behaviour.h"

namespace dh::interaction {

/// Where the hinge of a door goes, from its world position and yaw and its local x and z extents.
/// `right` picks the opposite edge of the left one; equal extents count as wide along z.
Vec3 hinge_point(Vec3 position, float yaw_degrees, float sx, float sz, bool right);

/// The turn in degrees between two orientations, exact enough to tell 0.01 degrees apart.
double turn_between(Quat a, Quat b);

/// True when two orientations are the same turn (q and -q included).
bool same_turn(Quat a, Quat b);

template <class Self>
class HingedDoor : public Behaviour {
public:
    /// Which vertical edge carries the hinge.
    enum class SideOfHinge : std::int32_t { Left = 0, Right = 1 };

    /// Resting yaw of the hinge in degrees: the start rotation turns by -StartAngle.
    float StartAngle = 0;
    /// The end rotation turns by -EndAngle about the vertical.
    float EndAngle = 90;
    /// Left: the local -x edge (wide along x) or +z edge (wide along z); Right: the opposite one.
    SideOfHinge HingeSide = SideOfHinge::Left;
    /// Each frame covers the fraction frame time x Speed of the remaining turn.
    float Speed = 3;
    /// Completed swings allowed; 0 means no limit.
    std::int32_t TimesMoveable = 0;
    /// Completed swings so far, counted only while TimesMoveable is not 0.
    std::int32_t n = 0;
    /// True while a swing is turning the hinge.
    bool Running = false;
    /// End rotation of the hinge, computed on the first frame.
    Quat EndRot{1, 0, 0, 0};
    /// Start rotation of the hinge, computed on the first frame.
    Quat StartRot{1, 0, 0, 0};
    /// Direction of the next swing: 0 towards EndRot, 1 towards StartRot.
    std::int32_t State = 0;
    /// The pivot created on the first frame.
    Ref<SceneObject> hinge;

    /// Creates the pivot "hinge" at the scene root on the door's edge and hangs the door from it.
    void on_first_frame() override;

    static constexpr auto fields = std::tuple{
        field("StartAngle", &HingedDoor::StartAngle),       field("EndAngle", &HingedDoor::EndAngle),
        field("HingeSide", &HingedDoor::HingeSide),         field("Speed", &HingedDoor::Speed),
        field("TimesMoveable", &HingedDoor::TimesMoveable), field("n", &HingedDoor::n),
        field("Running", &HingedDoor::Running),             field("EndRot", &HingedDoor::EndRot),
        field("StartRot", &HingedDoor::StartRot),           field("State", &HingedDoor::State),
        field("hinge", &HingedDoor::hinge)};

protected:
    /// One swing: towards EndRot or StartRot as State says, flipping State first when the hinge
    /// already stands there; ends at once when the door has used up its swings. The door is
    /// reached through a reference, so a door destroyed mid-swing ends the routine.
    static Routine swing(Ref<Self> door);
};

template <class Self>
void HingedDoor<Self>::on_first_frame() {
    SceneObject& pivot = world().create_object("hinge");
    hinge = Ref<SceneObject>(&pivot);
    Placement& p = object().placement();
    const Vec3 local_euler = p.local_euler_angles();
    const Vec3 scale = p.local_scale();
    pivot.placement().set_position(
        hinge_point(p.position(), p.euler_angles().y, scale.x, scale.z, HingeSide == SideOfHinge::Right));
    p.set_parent(&pivot.placement(), true);
    pivot.placement().set_local_euler_angles({local_euler.x, -StartAngle, local_euler.z});
    StartRot = from_euler({0, -StartAngle, 0});
    EndRot = from_euler({0, -EndAngle, 0});
}

template <class Self>
Routine HingedDoor<Self>::swing(Ref<Self> door) {
    if (door->TimesMoveable != 0 && door->n >= door->TimesMoveable) co_return;
    if (same_turn(door->hinge->placement().rotation(), door->State == 0 ? door->EndRot : door->StartRot))
        door->State = door->State == 0 ? 1 : 0;
    const Quat finalRotation = door->State == 0 ? door->EndRot : door->StartRot;
    for (;;) {
        Placement& pivot = door->hinge->placement();
        if (std::abs(turn_between(finalRotation, pivot.rotation())) <= 0.01) break;
        door->Running = true;
        pivot.set_rotation(nlerp(pivot.rotation(), finalRotation, door->time().delta() * door->Speed));
        co_await end_of_frame();
    }
    door->Running = false;
    if (door->TimesMoveable != 0) ++door->n;
    else door->n = 0;
}

}  // namespace dh::interaction
