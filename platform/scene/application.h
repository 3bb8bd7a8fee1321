#pragma once
// Application services the behaviours see: quit, the development-host flag, the screen size.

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

}  // namespace dh
