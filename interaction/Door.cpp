#include "interaction/Door.h"

#include "interaction/hinge_swing.h"

namespace dh::interaction {

void Door::on_first_frame() { set_up_hinge(*this); }

Routine Door::Open() { return swing_hinge(Ref<Door>(this, "door")); }

void Door::open_now() { start(Open()); }

}  // namespace dh::interaction
