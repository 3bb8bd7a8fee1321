#pragma once
// Application services the behaviours see: quit, the development-host flag, the screen size;
// and the slot through which the window loop (render module) is handed to the runner.

#include <functional>
#include <stdexcept>
#include <string>

namespace dh {

/// The process's exit status when the machine's graphics cannot run the game: no OpenGL 3.3 core
/// or ES 3.0 context can be made, or the context was lost during play.
inline constexpr int kExitNoGraphics = 4;

/// No usable GPU context: the driver refused one or offers too old a version. what() names what
/// the game needs and, from `detail`, what the driver said or gave.
class GraphicsUnavailable : public std::runtime_error {
public:
    explicit GraphicsUnavailable(const std::string& detail)
        : std::runtime_error("no usable graphics: the game needs OpenGL 3.3 core or OpenGL ES 3.0 (" + detail + ")"),
          detail_(detail) {}
    const std::string& detail() const { return detail_; }

private:
    std::string detail_;
};

class Application {
public:
    /// Asks the application to quit; the frame loop ends after the current frame.
    void quit() { quit_requested_ = true; }
    bool quit_requested() const { return quit_requested_; }
    /// Quits as quit() does, and the process ends with `status` (the first one asked for stands).
    void quit_failing(int status) {
        quit_requested_ = true;
        if (!exit_status_) exit_status_ = status;
    }
    /// 0, or the status quit_failing() asked for.
    int exit_status() const { return exit_status_; }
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
    int exit_status_ = 0;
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
