/*
 * Ties six behaviour types to the strings that scene files use. The strings are independent of the
 * class names, so renaming a class must leave its string alone.
 */
#include "interaction/register.h"

#include "interaction/Detection.h"
#include "interaction/Door.h"
#include "interaction/Door_close_one.h"
#include "interaction/DoorPiece.h"
#include "interaction/DropObject.h"
#include "interaction/ReachCue.h"
#include "platform/scene/registry.h"

namespace dh::interaction {

void register_kinds() {
    auto& r = ComponentRegistry::instance();
    r.add<Door>("Door");
    r.add<Door_close_one>("Door_close_one");
    r.add<Detection>("Detection");
    r.add<DropObject>("DropObject");
    r.add<DoorPiece>("DoorPiece");
    r.add<ReachCue>("ReachCue");
}

}  // namespace dh::interaction
