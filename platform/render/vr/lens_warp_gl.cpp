/*
 * Bends a side-by-side stereo picture with one fragment shader, drawn as a triangle that covers
 * the screen. draw() samples a texture the caller supplies and limits itself to the rectangles of
 * lens_coverage, which it caches by size and coefficients. apply_in_place() first copies the bound
 * frame to a texture of its own, then draws that copy back over the whole frame. Both end in
 * draw_pass(), which sets the GL state it needs and expects the destination framebuffer to be
 * bound already.
 */
#include "platform/render/vr/lens_warp.h"

#include <stdexcept>

#include <SDL.h>

#include "platform/render/gl_program.h"

namespace dh {

namespace {

// Vertices 0, 1 and 2 land at (-1,-1), (3,-1) and (-1,3), so one triangle overlaps the whole clip
// square without a vertex buffer or a diagonal seam. After clipping, v_uv runs from 0 to 1 across
// the viewport.
const char* kVertex = R"(
out vec2 v_uv;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    v_uv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Each half is one eye. A pixel at radius r from its eye's centre shows the rendered image at
// radius r(1 + k1 r^2 + k2 r^4): the image shrinks towards the edges, as the lens needs.
const char* kFragment = R"(
in vec2 v_uv;
uniform sampler2D u_frame;
uniform vec2 u_k;
uniform float u_aspect;
out vec4 o_color;
void main() {
    float eye = v_uv.x < 0.5 ? 0.0 : 1.0;
    vec2 local = vec2((v_uv.x - eye * 0.5) * 2.0, v_uv.y) * 2.0 - 1.0;
    vec2 p = vec2(local.x * u_aspect, local.y);
    float r2 = dot(p, p);
    vec2 q = p * (1.0 + u_k.x * r2 + u_k.y * r2 * r2);
    vec2 src = vec2(q.x / u_aspect, q.y) * 0.5 + 0.5;
    if (src.x < 0.0 || src.x > 1.0 || src.y < 0.0 || src.y > 1.0) {
        o_color = vec4(0.0, 0.0, 0.0, 1.0);
    } else {
        o_color = texture(u_frame, vec2((src.x + eye) * 0.5, src.y));
    }
}
)";

}  // namespace

// Kept out of the header so that its users need no GL types. The texture and fbo serve
// apply_in_place() alone and stay 0 if it is never called; the cover fields serve draw().
struct LensWarp::Gl {
    GLuint program = 0, vao = 0, texture = 0, fbo = 0;
    GLint u_frame = -1, u_k = -1, u_aspect = -1;
    int width = 0, height = 0;  // of the copy (in place)
    std::vector<LensRect> cover;  // lens_coverage of the size and coefficients below
    // No frame has a size of -1, so the first draw() works the rectangles out.
    int cover_width = -1, cover_height = -1;
    Vec2 cover_k{0};
};

LensWarp::LensWarp() : gl_(std::make_unique<Gl>()) {
    Gl& g = *gl_;
    g.program = gl::build_program(kVertex, kFragment, "lens");
    g.u_frame = glGetUniformLocation(g.program, "u_frame");
    g.u_k = glGetUniformLocation(g.program, "u_k");
    g.u_aspect = glGetUniformLocation(g.program, "u_aspect");
    // The vertex array holds no attributes, but a core profile refuses to draw without one bound.
    glGenVertexArrays(1, &g.vao);
}

LensWarp::~LensWarp() {
    // GL calls need a current context; if it has already gone, the names are left alone.
    if (!SDL_GL_GetCurrentContext()) return;
    Gl& g = *gl_;
    if (g.fbo) glDeleteFramebuffers(1, &g.fbo);
    if (g.texture) glDeleteTextures(1, &g.texture);
    glDeleteVertexArrays(1, &g.vao);
    glDeleteProgram(g.program);
}

// A pass cannot sample the framebuffer it writes to, hence the copy. The copy is reallocated when
// the frame size changes and reused otherwise.
void LensWarp::apply_in_place(int width, int height, Vec2 k) {
    Gl& g = *gl_;
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    if (width != g.width || height != g.height) {
        if (g.fbo) glDeleteFramebuffers(1, &g.fbo);
        if (g.texture) glDeleteTextures(1, &g.texture);
        glGenTextures(1, &g.texture);
        glBindTexture(GL_TEXTURE_2D, g.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The texture has no mipmaps, and GL's default minifying filter would make it incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenFramebuffers(1, &g.fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.texture, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            // Puts the caller's framebuffer back before throwing, as the one bound here is
            // unusable.
            glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
            throw std::runtime_error("the lens copy target is incomplete");
        }
        // Recorded after the check, so a failed attempt is made again on the next call.
        g.width = width;
        g.height = height;
    }
    // Copy the frame as it is (no sRGB conversion on the way), then draw it back bent.
    const bool srgb = epoxy_is_desktop_gl() && glIsEnabled(GL_FRAMEBUFFER_SRGB);
    if (srgb) glDisable(GL_FRAMEBUFFER_SRGB);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(target));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.fbo);
    // A scissor left on by earlier drawing would crop both the blit and the whole-frame draw that
    // follows.
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Binds the frame for reading and drawing again, since draw_pass() writes to whatever is
    // bound.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    if (srgb) glEnable(GL_FRAMEBUFFER_SRGB);
    draw_pass(g.texture, width, height, k, nullptr);
}

void LensWarp::draw(unsigned source, int width, int height, Vec2 k) {
    Gl& g = *gl_;
    // The rectangles take a per-pixel search to find, so they are kept until the size or k
    // changes. A 1280 x 720 frame has 23 bands, the last 16 rows high, so at most 46 rectangles.
    if (width != g.cover_width || height != g.cover_height || k != g.cover_k) {
        g.cover = lens_coverage(width, height, k);
        g.cover_width = width;
        g.cover_height = height;
        g.cover_k = k;
    }
    draw_pass(source, width, height, k, &g.cover);
}

void LensWarp::draw_pass(unsigned source, int width, int height, Vec2 k, const std::vector<LensRect>* within) {
    Gl& g = *gl_;
    glViewport(0, 0, width, height);
    // State left by scene drawing would hide, blend or cull the triangle. Depth test, blending and
    // culling stay off afterwards.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(g.program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    glUniform1i(g.u_frame, 0);
    // With k = (0.22, 0.24), the middle of an eye's top edge has r = 1 and a factor of 1.46, so it
    // samples beyond the picture and turns black.
    glUniform2f(g.u_k, k.x, k.y);
    // The aspect of one eye, 640 / 720 = 0.889 for a 1280 x 720 frame. lens_coverage halves the
    // width with the same integer division; the two must agree or the rectangles would miss lit
    // pixels.
    glUniform1f(g.u_aspect, static_cast<float>(width / 2) / static_cast<float>(height > 0 ? height : 1));
    glBindVertexArray(g.vao);
    if (!within) {
        glDrawArrays(GL_TRIANGLES, 0, 3);
    } else {
        // The same screen-wide triangle each time, so every pixel drawn gets the same sums as
        // in one pass over the whole frame; the scissor leaves out what shows black.
        glEnable(GL_SCISSOR_TEST);
        for (const LensRect& r : *within) {
            glScissor(r.x, r.y, r.width, r.height);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        glDisable(GL_SCISSOR_TEST);
    }
    glBindVertexArray(0);
    glUseProgram(0);
    // glClear obeys the depth mask too, so leaving it off would stop later depth clears.
    glDepthMask(GL_TRUE);
}

}  // namespace dh
