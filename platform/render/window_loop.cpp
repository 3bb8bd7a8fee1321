#include "platform/render/window_loop.h"

#include <iostream>

#include "platform/app/runner.h"
#include "platform/render/gl_context.h"

namespace dh {

int run_window(const RunOptions& options, SceneRunner run) {
    RunOptions o = options;
    o.headless = false;
    o.render = true;
    try {
        gl::set_pending(gl::open_context("Dreadhouse", o.width, o.height, true, gl::gles_wanted()));
    } catch (const GraphicsUnavailable& e) {
        // A display without the graphics the game needs: playing headless would show nothing.
        std::cerr << "dreadhouse: " << e.what() << "\n";
        return kExitNoGraphics;
    } catch (const std::exception& e) {
        std::cerr << "dreadhouse: no window (" << e.what() << "); running the scene headless for 10 seconds\n";
        RunOptions h = options;
        h.headless = true;
        h.seconds = 10;
        h.dt = 1.0 / 60.0;
        return run(h);
    }
    const int status = run(o);
    gl::take_pending();  // not taken when the run stopped before the renderer existed
    return status;
}

}  // namespace dh
