#pragma once
// A hinged door. On its first frame it hangs itself from a new pivot "hinge" on one vertical edge
// (the object's local scale is the door's size: x and z the horizontal extents, y the height);
// each run of the routine `Open` turns the pivot a little further every frame to the other of its
// two rotations, so successive swings open and shut the door. The reach detection and the
// house's triggers start `Open` on their own behaviour; `Running` tells them a swing is under way.

#include "interaction/hinged_door.h"

namespace dh::interaction {

class Door : public HingedDoor<Door> {
public:
    /// A new swing routine of this door; nothing moves until a behaviour starts it.
    Routine Open();
    /// Starts a swing owned by the door itself (for scene bindings and the timeline).
    void open_now();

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
