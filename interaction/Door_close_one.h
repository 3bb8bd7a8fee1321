#pragma once
// A second hinged door with the same fields, set-up and swing as Door; its routine is
// `Close_door_one`. Nothing in the game starts it: a scene binds it where it wants one.

#include <cstdint>

#include "platform/scene/behaviour.h"

namespace dh::interaction {

class Door_close_one : public Behaviour {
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
    Routine Close_door_one();
    /// Starts a swing owned by the door itself (for scene bindings and the timeline).
    void close_now();

    static constexpr auto fields = std::tuple{
        field("StartAngle", &Door_close_one::StartAngle),       field("EndAngle", &Door_close_one::EndAngle),
        field("HingeSide", &Door_close_one::HingeSide),         field("Speed", &Door_close_one::Speed),
        field("TimesMoveable", &Door_close_one::TimesMoveable), field("n", &Door_close_one::n),
        field("Running", &Door_close_one::Running),             field("EndRot", &Door_close_one::EndRot),
        field("StartRot", &Door_close_one::StartRot),           field("State", &Door_close_one::State),
        field("hinge", &Door_close_one::hinge)};
    static constexpr auto operations = std::tuple{operation("Close_door_one", &Door_close_one::close_now)};
};

}  // namespace dh::interaction

namespace dh {

template <>
struct EnumNames<interaction::Door_close_one::SideOfHinge> {
    static constexpr std::pair<interaction::Door_close_one::SideOfHinge, const char*> names[] = {
        {interaction::Door_close_one::SideOfHinge::Left, "Left"},
        {interaction::Door_close_one::SideOfHinge::Right, "Right"}};
};

}  // namespace dh
