/*
 * Opens an SDL window with a current OpenGL 3.3 core or ES 3.0 context, falling back from the
 * first to the second, and later asks the driver whether that context was lost. open_context makes
 * one or two attempts through try_open, which fills a Context step by step so that a throw midway
 * lets its destructor undo what was done. The reset query chosen there decides which call
 * lost_reason makes. A finished context can be parked with set_pending until take_pending moves it
 * out.
 */
#include "platform/render/gl_context.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace dh::gl {

// Also runs on a half-built Context, hence the null checks. The GL context goes before the window
// it was made for, and the video subsystem last. The quit is unconditional, so a Context may only
// be created after SDL_InitSubSystem has succeeded.
Context::~Context() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::string Context::shader_header() const { return gl::shader_header(gles); }

std::string shader_header(bool gles) {
    // GLSL ES gives fragment shaders no default precision for float or sampler2DShadow, so these
    // lines must come before such types are used. #version must lead the shader, so defines and
    // source go after this head.
    if (gles)
        return "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2DShadow;\n";
    return "#version 330 core\n";
}

// Asks epoxy about the current context, so one must be current on the calling thread.
std::string shader_header() { return shader_header(!epoxy_is_desktop_gl()); }

bool gles_wanted() {
#if defined(__ANDROID__) || defined(__IPHONEOS__)
    return true;
#else
    const char* e = std::getenv("DREADHOUSE_GLES");
    // Only the exact value 1 counts; "true" or "01" leaves desktop GL wanted.
    return e && std::strcmp(e, "1") == 0;
#endif
}

bool headless_video_driver(const char* name) {
    if (!name) return true;
    for (const char* d : {"offscreen", "dummy", "evdev"})
        if (SDL_strcasecmp(name, d) == 0) return true;
    return false;
}

namespace {

const char* api_name(bool gles) { return gles ? "OpenGL ES 3.0" : "OpenGL 3.3 core"; }

/// One attempt at a window with a context of one API; throws with SDL's reason. The video
/// subsystem reference is the context's from the start, so a failure releases it.
std::unique_ptr<Context> try_open(const std::string& title, int width, int height, bool visible, bool gles) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw std::runtime_error(std::string("cannot start SDL video: ") + SDL_GetError());
    auto c = std::make_unique<Context>();
    c->gles = gles;
    c->visible = visible;
    // SDL falls back to a driver without a screen when it reaches no display (DISPLAY naming a
    // server that is not there): a window wanted on screen cannot be had then.
    if (visible && headless_video_driver(SDL_GetCurrentVideoDriver()))
        throw std::runtime_error(std::string("no display: SDL reached none and chose its \"") +
                                 (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "none") +
                                 "\" video driver, which shows nothing");
    // An earlier attempt leaves its profile, version and reset attributes set in SDL, so each
    // attempt starts from the defaults. The attributes must be in place before the window is
    // created, since SDL picks its pixel format from them.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | (visible ? SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI : SDL_WINDOW_HIDDEN);
    c->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!c->window) throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
    // Ask to hear of a GPU reset (the context is lost rather than silently broken); a driver that
    // refuses the request gets the plain context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_LOSE_CONTEXT);
    c->context = SDL_GL_CreateContext(c->window);
    if (!c->context) {
        // SDL reads this attribute when it creates the context, so the same window serves the
        // second try.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
        c->context = SDL_GL_CreateContext(c->window);
    }
    if (!c->context)
        throw GraphicsUnavailable(std::string("cannot create an ") + api_name(gles) + " context: " + SDL_GetError());
    SDL_GL_MakeCurrent(c->window, c->context);
    // epoxy gives ten times the major version plus the minor: 3.1 is 31, enough for ES (30) but
    // not for desktop GL (33). The first test below catches a driver that hands out the other API
    // than the one asked for.
    const int version = epoxy_gl_version();
    if (epoxy_is_desktop_gl() == gles || version < 30 || (!gles && version < 33))
        throw GraphicsUnavailable(std::string("asked for ") + api_name(gles) + ", got " +
                                  (epoxy_is_desktop_gl() ? "OpenGL " : "OpenGL ES ") + std::to_string(version / 10) +
                                  "." + std::to_string(version % 10));
    // Where the driver can report a reset, the renderer asks after every frame.
    if (epoxy_is_desktop_gl())
        c->reset_query = version >= 45 ? ResetQuery::Core
                         : epoxy_has_gl_extension("GL_KHR_robustness") ? ResetQuery::Core
                         : epoxy_has_gl_extension("GL_ARB_robustness") ? ResetQuery::Arb : ResetQuery::None;
    else
        c->reset_query = version >= 32 || epoxy_has_gl_extension("GL_KHR_robustness") ? ResetQuery::Core
                         : epoxy_has_gl_extension("GL_EXT_robustness") ? ResetQuery::Ext : ResetQuery::None;
    // -1 asks for adaptive vsync, which swaps a late frame at once; where that is refused, plain
    // vsync is used.
    if (visible && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    return c;
}

}  // namespace

std::unique_ptr<Context> open_context(const std::string& title, int width, int height, bool visible, bool gles) {
    // SDL picks its driver when video starts, so the hint is given only before that. An empty
    // SDL_VIDEODRIVER counts as unset.
    if (!visible && !SDL_WasInit(SDL_INIT_VIDEO)) {
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        if (!driver || !*driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    }
    // The handler recognises a missing display by the first 10 characters of the message, so the
    // wording in try_open must keep starting with "no display"; otherwise ES would be tried in
    // vain.
    try {
        return try_open(title, width, height, visible, gles);
    } catch (const std::runtime_error& e) {
        // A device without desktop GL 3.3 may still have ES 3.0, which the same shaders serve.
        if (gles || std::strncmp(e.what(), "no display", 10) == 0) throw;
        try {
            return try_open(title, width, height, visible, true);
        } catch (const std::runtime_error& es) {
            // GraphicsUnavailable is thrown only if both attempts got a window and failed at the
            // context. If either failed earlier, a plain runtime_error joins the two reasons.
            auto* core = dynamic_cast<const GraphicsUnavailable*>(&e);
            auto* es_too = dynamic_cast<const GraphicsUnavailable*>(&es);
            if (core && es_too) throw GraphicsUnavailable(core->detail() + "; " + es_too->detail());
            throw std::runtime_error(std::string(e.what()) + "; " + es.what());
        }
    }
}

std::string lost_reason(Context& c) {
    GLenum status = GL_NO_ERROR;
    switch (c.reset_query) {
        // Without a query an empty answer means only that nothing can be reported.
        case ResetQuery::None: return {};
        case ResetQuery::Core: status = glGetGraphicsResetStatus(); break;
        case ResetQuery::Arb: status = glGetGraphicsResetStatusARB(); break;
        case ResetQuery::Ext: status = glGetGraphicsResetStatusEXT(); break;
    }
    switch (status) {
        case GL_NO_ERROR: return {};
        case GL_GUILTY_CONTEXT_RESET: return "the GPU was reset, caused by this game's drawing";
        case GL_INNOCENT_CONTEXT_RESET: return "the GPU was reset by another program";
        default: return "the GPU was reset for an unknown cause";
    }
}

namespace {
std::unique_ptr<Context>& pending() {
    static std::unique_ptr<Context> p;
    return p;
}
}  // namespace

// Replaces, and so destroys, a context still waiting. Taking leaves the holder null, so a second
// take returns null until another is set.
void set_pending(std::unique_ptr<Context> c) { pending() = std::move(c); }
std::unique_ptr<Context> take_pending() { return std::move(pending()); }

}  // namespace dh::gl
