#include "platform/render/window_loop.h"

#include <exception>
#include <iostream>

#include "platform/render/gl_context.h"

namespace dh {

int run_window(int width, int height, const WindowedRun& run) {
    try {
        gl::set_pending(gl::open_context("Dreadhouse", width, height, true, gl::gles_wanted()));
    } catch (const GraphicsUnavailable& e) {
        // A display without the graphics the game needs: playing headless would show nothing.
        std::cerr << "dreadhouse: " << e.what() << "\n";
        return kExitNoGraphics;
    } catch (const std::exception& e) {
        return run(e.what());
    }
    const int status = run(nullptr);
    gl::take_pending();  // not taken when the run stopped before the renderer existed
    return status;
}

}  // namespace dh
