/*
 * Defers switching `a` on through a delayed call queued from the first frame.
 */
#include "frontend/Cardboard_activator.h"

namespace dh::frontend {

void Cardboard_activator::on_first_frame() { invoke<&Cardboard_activator::ACarboard>(0.5); }

void Cardboard_activator::ACarboard() { a->set_active(true); }

}  // namespace dh::frontend
