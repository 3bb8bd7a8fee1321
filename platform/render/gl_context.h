#pragma once
// Internal to the render module (and its ui/, vr/ folders): the SDL window with its GL context.
// Includes SDL and GL; public headers must not include this one.

#include <memory>
#include <string>

#include <SDL.h>
#include <epoxy/gl.h>

namespace dh::gl {

/// A window (visible, or an offscreen surface) and its current GL 3.3 core or ES 3.0 context.
struct Context {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool gles = false;
    bool visible = false;
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context();
    /// "#version 330 core" or "#version 300 es" with precision lines: the head of every shader.
    std::string shader_header() const;
};

/// Opens a window and makes its context current. Offscreen windows use SDL's offscreen video
/// driver unless SDL_VIDEODRIVER names another. Throws std::runtime_error with SDL's reason.
std::unique_ptr<Context> open_context(const std::string& title, int width, int height, bool visible, bool gles);

/// True when ES is wanted: on phones, or with DREADHOUSE_GLES=1.
bool gles_wanted();

/// A context opened by the window loop before the world exists, for the renderer to take.
void set_pending(std::unique_ptr<Context> c);
std::unique_ptr<Context> take_pending();

}  // namespace dh::gl
