/*
 * Builds shader programs and fills textures for the GL passes, using whichever context is current.
 * build_program puts the context's shader head before both sources, compiles and links them, and
 * turns GL's logs into exceptions. upload_texture sends level 0, flipped if asked, then calls
 * next_mip_level repeatedly, each result being the input of the next, down to 1 x 1. Colour
 * averaging goes through two lookup tables, one from sRGB bytes to linear light and one back.
 */
#include "platform/render/gl_program.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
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
    // Callers take an empty string as success, so a failure without a log must still return some
    // text. Logs longer than the buffer are cut off.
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

/// sRGB-encoded byte to linear light.
float srgb_to_linear(std::uint8_t v) {
    // Built once, on first use, since averaging looks up three channels for each texel read.
    static const auto table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            t[static_cast<std::size_t>(i)] =
                static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table[v];
}

/// Linear light to the nearest sRGB-encoded byte: the count of byte boundaries at or below it.
std::uint8_t linear_to_srgb(float v) {
    // The bounds lie halfway between bytes in encoded space, so a flat area keeps its byte through
    // averaging. The first is 0.5 / 255 / 12.92, about 0.00015: a smaller value gives 0, that
    // value or more gives at least 1. Values past the last bound give 255, so no clamp is needed.
    static const auto bounds = [] {
        std::array<float, 255> b{};  // b[i]: where byte i + 1 begins, halfway from byte i
        for (int i = 0; i < 255; ++i) {
            const double s = (i + 0.5) / 255.0;
            b[static_cast<std::size_t>(i)] =
                static_cast<float>(s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
        }
        return b;
    }();
    return static_cast<std::uint8_t>(std::upper_bound(bounds.begin(), bounds.end(), v) - bounds.begin());
}

}  // namespace

GLuint build_program(const char* vertex, const char* fragment, const std::string& what, const std::string& defines) {
    // The head comes first because #version must; the defines follow, so they reach both shaders
    // and can switch code in either.
    const std::string head = shader_header() + defines;
    const GLuint v = compile(GL_VERTEX_SHADER, head + vertex, what);
    GLuint f = 0;
    try {
        f = compile(GL_FRAGMENT_SHADER, head + fragment, what);
    } catch (...) {
        // The vertex shader has no owner yet, so it is deleted by hand before the error goes on.
        glDeleteShader(v);
        throw;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Detached, the shader objects (their source and compiled form) go now; attached, a deleted
    // shader lives as long as its program.
    glDetachShader(p, v);
    // Both shaders are released before the link status is read, so a failed link has only the
    // program left to delete.
    glDetachShader(p, f);
    glDeleteShader(v);
    glDeleteShader(f);
    const std::string log = failure(p, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog);
    if (log.empty()) return p;
    glDeleteProgram(p);
    throw std::runtime_error("shader program " + what + " does not link: " + log);
}

std::vector<std::uint8_t> next_mip_level(const std::vector<std::uint8_t>& above, int w, int h, bool srgb) {
    const int lw = std::max(1, w / 2), lh = std::max(1, h / 2);
    std::vector<std::uint8_t> level(static_cast<std::size_t>(lw) * static_cast<std::size_t>(lh) * 4);
    auto at = [](int x, int y, int width) {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    };
    for (int y = 0; y < lh; ++y)
        for (int x = 0; x < lw; ++x) {
            // An odd size gives the last column a third texel: with w = 5, lw is 2, column 0
            // averages texels 0 to 1 and column 1 averages 2 to 4. With w = 1 both ends clamp to
            // 0, so nothing past the edge is read. Rows work the same way.
            const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1 + (x == lw - 1 ? w % 2 : 0), w - 1);
            const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1 + (y == lh - 1 ? h % 2 : 0), h - 1);
            float sum[4] = {};
            for (int sy = y0; sy <= y1; ++sy)
                for (int sx = x0; sx <= x1; ++sx)
                    for (int c = 0; c < 4; ++c) {
                        const std::uint8_t v = above[at(sx, sy, w) + static_cast<std::size_t>(c)];
                        sum[c] += srgb && c < 3 ? srgb_to_linear(v) : static_cast<float>(v) / 255.0f;
                    }
            // Divides by the texels really read: 4 as a rule, 1 for a 1 x 1 image, 9 when 3 x 3
            // shrinks to 1 x 1.
            const float count = static_cast<float>((x1 - x0 + 1) * (y1 - y0 + 1));
            for (int c = 0; c < 4; ++c) {
                const float mean = sum[c] / count;
                level[at(x, y, lw) + static_cast<std::size_t>(c)] =
                    srgb && c < 3 ? linear_to_srgb(mean)
                                  : static_cast<std::uint8_t>(std::clamp(mean, 0.0f, 1.0f) * 255.0f + 0.5f);
            }
        }
    return level;
}

void upload_texture(const Texture& t, bool bottom_row_first) {
    const std::uint8_t* pixels = t.pixels().data();
    std::vector<std::uint8_t> flipped;
    if (bottom_row_first) {
        const std::size_t row = static_cast<std::size_t>(t.width()) * 4;
        flipped.resize(t.pixels().size());
        // Copies whole rows in reverse order: with a height of 4, row 0 receives row 3. GL takes
        // the first row it is given as v = 0.
        for (int y = 0; y < t.height(); ++y)
            std::memcpy(&flipped[static_cast<std::size_t>(y) * row],
                        &t.pixels()[static_cast<std::size_t>(t.height() - 1 - y) * row], row);
        pixels = flipped.data();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // With the sRGB format GL decodes the colours when sampling, so the smaller levels must be
    // stored encoded too, which next_mip_level does when given the same flag.
    const GLint format = t.srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    glTexImage2D(GL_TEXTURE_2D, 0, format, t.width(), t.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    const bool linear = t.filter == Texture::Filter::Linear;
    // The smaller levels are made here rather than by glGenerateMipmap: the software rasteriser
    // compiles a blit program for that on first use, which was a third of the launch.
    if (t.mipmaps) {
        // Starts from the pixels as uploaded, so a flip holds for all levels. The chain must reach
        // 1 x 1, or GL treats the mipmapped texture as incomplete: 8 x 2 goes on as 4 x 1, 2 x 1,
        // 1 x 1.
        std::vector<std::uint8_t> level(pixels, pixels + t.pixels().size());
        int w = t.width(), h = t.height();
        for (GLint n = 1; w > 1 || h > 1; ++n) {
            // Takes the size of the level above, so w and h are halved only afterwards.
            level = next_mip_level(level, w, h, t.srgb);
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
            glTexImage2D(GL_TEXTURE_2D, n, format, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
        }
    }
    // GL's default minifying filter expects mipmaps, so a texture without them must be given a
    // plain one.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    t.mipmaps ? (linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                              : (linear ? GL_LINEAR : GL_NEAREST));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    const GLint wrap = t.wrap == Texture::Wrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// Sampling it gives 1 in each channel, so multiplying by it changes nothing. The texture stays
// bound on return, and the caller owns the id.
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
