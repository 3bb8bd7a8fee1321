#include "interaction/Door_close_one.h"

#include "interaction/hinge_swing.h"

namespace dh::interaction {

void Door_close_one::on_first_frame() { set_up_hinge(*this); }

Routine Door_close_one::Close_door_one() { return swing_hinge(Ref<Door_close_one>(this, "door")); }

void Door_close_one::close_now() { start(Close_door_one()); }

}  // namespace dh::interaction
