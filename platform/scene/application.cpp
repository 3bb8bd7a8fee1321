/*
 * Keeps one window loop pointer for the process, null until set; setting it again replaces it.
 */
#include "platform/scene/application.h"

namespace dh {

namespace {
WindowRunner& window_slot() {
    static WindowRunner w = nullptr;
    return w;
}
}  // namespace

void set_window_runner(WindowRunner w) { window_slot() = w; }
WindowRunner window_runner() { return window_slot(); }

}  // namespace dh
