#include "platform/render/gl_context.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace dh::gl {

Context::~Context() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::string Context::shader_header() const {
    if (gles)
        return "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2DShadow;\n";
    return "#version 330 core\n";
}

bool gles_wanted() {
#if defined(__ANDROID__) || defined(__IPHONEOS__)
    return true;
#else
    const char* e = std::getenv("DREADHOUSE_GLES");
    return e && std::strcmp(e, "1") == 0;
#endif
}

std::unique_ptr<Context> open_context(const std::string& title, int width, int height, bool visible, bool gles) {
    if (!visible && !SDL_WasInit(SDL_INIT_VIDEO)) {
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        if (!driver || !*driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw std::runtime_error(std::string("cannot start SDL video: ") + SDL_GetError());
    auto c = std::make_unique<Context>();
    c->gles = gles;
    c->visible = visible;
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
    c->context = SDL_GL_CreateContext(c->window);
    if (!c->context)
        throw std::runtime_error(std::string("cannot create an ") + (gles ? "OpenGL ES 3.0" : "OpenGL 3.3") +
                                 " context: " + SDL_GetError());
    SDL_GL_MakeCurrent(c->window, c->context);
    int version = epoxy_gl_version();
    if (version < 30 || (!gles && version < 33))
        throw std::runtime_error("the GL context is version " + std::to_string(version / 10) + "." +
                                 std::to_string(version % 10) + ", too old");
    if (visible && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    return c;
}

namespace {
std::unique_ptr<Context>& pending() {
    static std::unique_ptr<Context> p;
    return p;
}
}  // namespace

void set_pending(std::unique_ptr<Context> c) { pending() = std::move(c); }
std::unique_ptr<Context> take_pending() { return std::move(pending()); }

}  // namespace dh::gl
