#pragma once
// A second hinged door with the same fields, set-up and swing as Door; its routine is
// `Close_door_one`. Nothing in the game starts it: a scene binds it where it wants one.

#include "interaction/hinged_door.h"

namespace dh::interaction {

class Door_close_one : public HingedDoor<Door_close_one> {
public:
    /// A new swing routine of this door; nothing moves until a behaviour starts it.
    Routine Close_door_one();
    /// Starts a swing owned by the door itself (for scene bindings and the timeline).
    void close_now();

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
