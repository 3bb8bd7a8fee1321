#include "platform/render/gl_program.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/gl_context.h"
#include "platform/render/renderer.h"
#include "platform/render/texture.h"

namespace dh {

namespace gl {

namespace {

/// GL's log of a shader or program whose status reads false; empty when it is fine.
std::string failure(GLuint id, GLenum status, PFNGLGETSHADERIVPROC get, PFNGLGETSHADERINFOLOGPROC info) {
    GLint ok = 0;
    get(id, status, &ok);
    if (ok) return {};
    char log[2048] = {};
    info(id, sizeof log, nullptr, log);
    return log[0] ? log : "no log";
}

GLuint compile(GLenum kind, const std::string& source, const std::string& what) {
    GLuint s = glCreateShader(kind);
    const char* src = source.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    const std::string log = failure(s, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog);
    if (log.empty()) return s;
    glDeleteShader(s);
    throw std::runtime_error("shader " + what + " (" + (kind == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                             ") does not compile: " + log);
}

}  // namespace

GLuint build_program(const char* vertex, const char* fragment, const std::string& what, const std::string& defines) {
    const std::string head = shader_header() + defines;
    const GLuint v = compile(GL_VERTEX_SHADER, head + vertex, what);
    GLuint f = 0;
    try {
        f = compile(GL_FRAGMENT_SHADER, head + fragment, what);
    } catch (...) {
        glDeleteShader(v);
        throw;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    const std::string log = failure(p, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog);
    if (log.empty()) return p;
    glDeleteProgram(p);
    throw std::runtime_error("shader program " + what + " does not link: " + log);
}

void upload_texture(const Texture& t, bool bottom_row_first) {
    const std::uint8_t* pixels = t.pixels().data();
    std::vector<std::uint8_t> flipped;
    if (bottom_row_first) {
        const std::size_t row = static_cast<std::size_t>(t.width()) * 4;
        flipped.resize(t.pixels().size());
        for (int y = 0; y < t.height(); ++y)
            std::memcpy(&flipped[static_cast<std::size_t>(y) * row],
                        &t.pixels()[static_cast<std::size_t>(t.height() - 1 - y) * row], row);
        pixels = flipped.data();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, t.srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, t.width(), t.height(), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels);
    const bool linear = t.filter == Texture::Filter::Linear;
    if (t.mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    t.mipmaps ? (linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                              : (linear ? GL_LINEAR : GL_NEAREST));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    const GLint wrap = t.wrap == Texture::Wrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

GLuint make_white_texture() {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    const std::uint8_t px[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return id;
}

}  // namespace gl

}  // namespace dh
