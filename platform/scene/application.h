#pragma once
// Application services the behaviours see: quit, the development-host flag, the screen size;
// and the slot through which the window loop (render module) is handed to the runner.

#include <functional>

namespace dh {

class Application {
public:
    /// Asks the application to quit; the frame loop ends after the current frame.
    void quit() { quit_requested_ = true; }
    bool quit_requested() const { return quit_requested_; }
    /// True in a development build or when started with the development option.
    bool is_development() const { return development_; }
    void set_development(bool on) { development_ = on; }
    int screen_width() const { return width_; }
    int screen_height() const { return height_; }
    void set_screen_size(int w, int h) {
        width_ = w;
        height_ = h;
    }

private:
    bool quit_requested_ = false;
#ifdef DH_DEVELOPMENT_BUILD
    bool development_ = true;
#else
    bool development_ = false;
#endif
    int width_ = 1280;
    int height_ = 720;
};

/// Runs the scene once the window loop knows whether it has a window: `no_window` is null in a
/// window run, else why none could be had (the scene then runs headless). Returns the exit status.
using WindowedRun = std::function<int(const char* no_window)>;
/// A window loop: opens a resizable window of width x height and its context for the renderer,
/// then calls `run`. Returns the exit status.
using WindowRunner = int (*)(int width, int height, const WindowedRun& run);
/// Registers the window loop; the render module does it when it registers its kinds.
void set_window_runner(WindowRunner w);
/// The registered window loop, or nullptr when none is built in.
WindowRunner window_runner();

}  // namespace dh
