#pragma once
// Internal to the render module (and its ui/, vr/ folders): the SDL window with its GL context.
// Includes SDL and GL; public headers must not include this one.

#include <memory>
#include <string>

#include <SDL.h>
#include <epoxy/gl.h>

#include "platform/scene/application.h"

namespace dh::gl {

/// Which entry point reports a reset of the context, where the driver has one.
enum class ResetQuery { None, Core, Arb, Ext };

/// A window (visible, or an offscreen surface) and its current GL 3.3 core or ES 3.0 context.
struct Context {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool gles = false;
    bool visible = false;
    ResetQuery reset_query = ResetQuery::None;
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context();
    /// "#version 330 core" or "#version 300 es" with precision lines: the head of every shader.
    std::string shader_header() const;
};

/// Opens a window and makes its context current: OpenGL 3.3 core, or ES 3.0 when `gles` is set or
/// the device has no 3.3 core. Offscreen windows use SDL's offscreen video driver unless
/// SDL_VIDEODRIVER names another; a visible window refuses the drivers that show nothing (the
/// message starts with "no display"). Throws std::runtime_error with the reason, and
/// GraphicsUnavailable when a window was had but no context of either API (of the version the
/// game needs) could be made.
std::unique_ptr<Context> open_context(const std::string& title, int width, int height, bool visible, bool gles);

/// Empty while the context is sound; why it was lost once the driver reports a reset.
std::string lost_reason(Context& c);

/// True for SDL video drivers that show nothing on a screen (offscreen, dummy).
bool headless_video_driver(const char* name);

/// The shader head for a context: the #version line, and precision lines for ES.
std::string shader_header(bool gles);
/// The same for the context current now.
std::string shader_header();

/// True when ES is wanted: on phones, or with DREADHOUSE_GLES=1.
bool gles_wanted();

/// A context opened by the window loop before the world exists, for the renderer to take.
void set_pending(std::unique_ptr<Context> c);
std::unique_ptr<Context> take_pending();

}  // namespace dh::gl
