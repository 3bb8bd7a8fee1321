#pragma once
// The window mode of `dreadhouse`: opens the window, then runs the scene in it until the game
// quits or the window closes. Without a usable display it says why, and the scene runs headless.

#include "platform/scene/application.h"

namespace dh {

/// The window loop handed to set_window_runner(): opens the window and its context, then calls
/// `run(nullptr)` (the renderer takes the context); when no window can be had it calls `run` with
/// the reason. Returns the exit status.
int run_window(int width, int height, const WindowedRun& run);

}  // namespace dh
