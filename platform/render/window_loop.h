#pragma once
// The window mode of `dreadhouse`: opens the window, then runs the scene in it until the game
// quits or the window closes. Without a usable display it says so and runs the scene headless.

#include "platform/scene/application.h"

namespace dh {

/// The window loop handed to set_window_runner(): opens the window and its context, then calls
/// `run` with the options of a window run (the renderer takes the context); when no window can
/// be had it prints why and calls `run` for 10 seconds headless. Returns the exit status.
int run_window(const RunOptions& options, SceneRunner run);

}  // namespace dh
