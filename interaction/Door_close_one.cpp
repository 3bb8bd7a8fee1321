/*
 * Builds the shared hinged-door swing for this door and starts it on itself.
 */
#include "interaction/Door_close_one.h"

namespace dh::interaction {

Routine Door_close_one::Close_door_one() { return swing(Ref<Door_close_one>(this, "door")); }

void Door_close_one::close_now() { start(Close_door_one()); }

}  // namespace dh::interaction
