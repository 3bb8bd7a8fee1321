#pragma once
// A hinged door. On its first frame it hangs itself from a new pivot "hinge" on one vertical edge
// (the object's local scale is the door's size: x and z the horizontal extents, y the height);
// each run of the routine `Open` turns the pivot a little further every frame to the other of its
// two rotations, so successive swings open and shut the door. The reach detection and the
// house's triggers start `Open` on their own behaviour; `Running` tells them a swing is under way.

#include <cstdint>

#include "platform/scene/behaviour.h"

namespace dh::interaction {

class Door : public Behaviour {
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

    void on_first_frame() override;

    /// A new swing routine of this door; nothing moves until a behaviour starts it.
    Routine Open();
    /// Starts a swing owned by the door itself (for scene bindings and the timeline).
    void open_now();

    static constexpr auto fields = std::tuple{
        field("StartAngle", &Door::StartAngle),       field("EndAngle", &Door::EndAngle),
        field("HingeSide", &Door::HingeSide),         field("Speed", &Door::Speed),
        field("TimesMoveable", &Door::TimesMoveable), field("n", &Door::n),
        field("Running", &Door::Running),             field("EndRot", &Door::EndRot),
        field("StartRot", &Door::StartRot),           field("State", &Door::State),
        field("hinge", &Door::hinge)};
    static constexpr auto operations = std::tuple{operation("Open", &Door::open_now)};
};

}  // namespace dh::interaction

namespace dh {

template <>
struct EnumNames<interaction::Door::SideOfHinge> {
    static constexpr std::pair<interaction::Door::SideOfHinge, const char*> names[] = {
        {interaction::Door::SideOfHinge::Left, "Left"}, {interaction::Door::SideOfHinge::Right, "Right"}};
};

}  // namespace dh
