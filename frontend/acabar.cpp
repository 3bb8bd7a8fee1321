/*
 * Queues GameOver once, on a sixty-second delay, to quit the application.
 */
#include "frontend/acabar.h"

namespace dh::frontend {

void acabar::on_first_frame() { invoke<&acabar::GameOver>(60); }

void acabar::GameOver() { app().quit(); }

}  // namespace dh::frontend
