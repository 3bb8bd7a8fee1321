#pragma once
// The window mode of `dreadhouse`: opens the window, then runs the scene in it until the game
// quits or the window closes. Without a usable display it falls back to the headless run.

namespace dh {

struct RunOptions;

/// The window runner registered with set_window_runner(); returns the exit status.
int run_window(const RunOptions& options);

}  // namespace dh
