#include "interaction/Door.h"

namespace dh::interaction {

Routine Door::Open() { return swing(Ref<Door>(this, "door")); }

void Door::open_now() { start(Open()); }

}  // namespace dh::interaction
