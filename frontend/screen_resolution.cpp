#include "frontend/screen_resolution.h"

#include <string>

namespace dh::frontend {

void screen_resolution::on_first_frame() {
    refresh();
    invoke_repeating<&screen_resolution::refresh>(1, 1);
}

void screen_resolution::refresh() {
    width->set_text("width: " + std::to_string(app().screen_width()));
    height->set_text("height: " + std::to_string(app().screen_height()));
}

}  // namespace dh::frontend
