/*
 * Draws a UI draw list as batches of tinted triangles, and debug lines as a single batch. Both go
 * through vertex buffers that are refilled for each batch. GPU copies of images and glyph atlases
 * are cached in Gl, keyed by texture address or face id and stamped with a counter that goes up
 * once per draw(). Copies that go undrawn for long are deleted, unless prepare() has marked them
 * for an owner; release() takes that mark away.
 */
#include "platform/render/ui/painter.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include <SDL.h>

#include "platform/render/gl_program.h"
#include "platform/render/renderer.h"
#include "platform/render/texture.h"
#include "platform/render/ui/draw_list.h"

namespace dh {

namespace {

// Maps pixels with y pointing down to clip space with y pointing up. On an 800 x 600 screen the
// point (200, 150) becomes (-0.5, 0.5).
const char* kQuadVertex = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = vec4(a_pos.x / u_screen.x * 2.0 - 1.0, 1.0 - a_pos.y / u_screen.y * 2.0, 0.0, 1.0);
}
)";

// A glyph atlas has only a red channel, so with u_coverage at 1 it scales the alpha and the colour
// comes from the vertex alone. Otherwise the texel is multiplied by the tint.
const char* kQuadFragment = R"(
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_tex;
uniform int u_coverage;
out vec4 o_color;
void main() {
    vec4 t = texture(u_tex, v_uv);
    o_color = u_coverage == 1 ? vec4(v_color.rgb, v_color.a * t.r) : v_color * t;
}
)";

const char* kLineVertex = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec4 a_color;
uniform mat4 u_view_proj;
out vec4 v_color;
void main() {
    v_color = a_color;
    gl_Position = u_view_proj * vec4(a_pos, 1.0);
}
)";

const char* kLineFragment = R"(
in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color; }
)";

// The attribute offsets in the constructor follow this order: position at float 0, texture
// coordinates at 2, colour at 4. Changing a field means changing them too.
struct Vertex {
    float x, y, u, v, r, g, b, a;
};

struct LineVertex {
    float x, y, z, r, g, b, a;
};

}  // namespace

struct UiPainter::Gl {
    GLuint quad_program = 0, line_program = 0;
    GLint u_screen = -1, u_tex = -1, u_coverage = -1, u_view_proj = -1;
    GLuint quad_vao = 0, quad_vbo = 0, line_vao = 0, line_vbo = 0;
    GLuint white = 0;
    // An id of 0 means nothing is uploaded yet, and `used` holds the draw counter at the last
    // request. The weak pointer lets the cache recognise its texture without keeping it alive.
    struct Cached {
        GLuint id = 0;
        std::uint64_t version = 0;
        std::uint64_t used = 0;
        std::weak_ptr<Texture> texture;
        const void* kept_for = nullptr;  // prepared ahead: not let go for going unseen
    };
    std::unordered_map<const Texture*, Cached> textures;
    std::unordered_map<std::uint64_t, Cached> atlases;  // by face id
    std::uint64_t draws = 0;
    int uploads = 0;  // first sights since take_first_uses()

    // Returns the cached copy while the version matches. A changed version is uploaded again under
    // the same GL name, and this counts in `uploads` just like a first sight.
    GLuint texture(const std::shared_ptr<Texture>& t) {
        Cached& c = textures[t.get()];
        if (c.id && c.texture.lock() != t) {  // the address was reused by another texture
            glDeleteTextures(1, &c.id);
            // Also clears the owner mark, which belonged to the earlier texture.
            c = {};
        }
        c.used = draws;
        if (c.id && c.version == t->version()) return c.id;
        if (!c.id) glGenTextures(1, &c.id);
        ++uploads;
        c.version = t->version();
        c.texture = t;
        glBindTexture(GL_TEXTURE_2D, c.id);
        gl::upload_texture(*t, false);
        return c.id;
    }

    // Atlases have no version check: once uploaded, a face's atlas is reused until purge() deletes
    // it.
    GLuint atlas(const FontFace& face) {
        Cached& c = atlases[face.id()];
        c.used = draws;
        if (c.id) return c.id;
        ++uploads;
        glGenTextures(1, &c.id);
        glBindTexture(GL_TEXTURE_2D, c.id);
        // Rows of one-byte pixels are packed without padding. With GL's default alignment of 4, a
        // row 510 wide would be read as 512 bytes and the glyphs would come out skewed.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, face.atlas_width(), face.atlas_height(), 0, GL_RED, GL_UNSIGNED_BYTE,
                     face.atlas().data());
        // The texture holds it now; an upload after a purge rasterises it again.
        face.release_atlas();
        // Only level 0 exists, and GL's default minifying filter expects mipmaps, so without this
        // line the texture would be incomplete and could not be sampled properly.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return c.id;
    }

    /// Drops GPU copies not drawn for a while (their textures or faces may be gone).
    template <class Map>
    void purge(Map& map) {
        for (auto it = map.begin(); it != map.end();) {
            // Purging runs on every 300th draw, so a copy can outlive the limit by a while: one
            // last used at draw 100 survives the check at 600 (age 500) and goes at 900 (age 800).
            if (!it->second.kept_for && draws - it->second.used > 600) {
                glDeleteTextures(1, &it->second.id);
                it = map.erase(it);
            } else {
                ++it;
            }
        }
    }
};

UiPainter::UiPainter() : gl_(std::make_unique<Gl>()) {
    Gl& g = *gl_;
    g.quad_program = gl::build_program(kQuadVertex, kQuadFragment, "screen UI");
    g.u_screen = glGetUniformLocation(g.quad_program, "u_screen");
    g.u_tex = glGetUniformLocation(g.quad_program, "u_tex");
    g.u_coverage = glGetUniformLocation(g.quad_program, "u_coverage");
    g.line_program = gl::build_program(kLineVertex, kLineFragment, "debug lines");
    g.u_view_proj = glGetUniformLocation(g.line_program, "u_view_proj");

    glGenVertexArrays(1, &g.quad_vao);
    glGenBuffers(1, &g.quad_vbo);
    // The vertex array records the attribute pointers along with the buffer bound when they are
    // set, so both must be bound before the glVertexAttribPointer calls.
    glBindVertexArray(g.quad_vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.quad_vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(2 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(4 * sizeof(float)));

    glGenVertexArrays(1, &g.line_vao);
    glGenBuffers(1, &g.line_vbo);
    glBindVertexArray(g.line_vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.line_vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex), reinterpret_cast<void*>(3 * sizeof(float)));
    glBindVertexArray(0);

    g.white = gl::make_white_texture();
}

UiPainter::~UiPainter() {
    // Without the renderer's context the objects went with it.
    if (!SDL_GL_GetCurrentContext()) return;
    Gl& g = *gl_;
    for (auto& [k, c] : g.textures) glDeleteTextures(1, &c.id);
    for (auto& [k, c] : g.atlases) glDeleteTextures(1, &c.id);
    glDeleteTextures(1, &g.white);
    glDeleteBuffers(1, &g.quad_vbo);
    glDeleteBuffers(1, &g.line_vbo);
    glDeleteVertexArrays(1, &g.quad_vao);
    glDeleteVertexArrays(1, &g.line_vao);
    glDeleteProgram(g.quad_program);
    glDeleteProgram(g.line_program);
}

void UiPainter::prepare(const std::shared_ptr<Texture>& texture, const void* owner) {
    if (!texture || texture->width() <= 0) return;
    Gl& g = *gl_;
    // The counter is put back after the upload, so that work done ahead of time does not show up
    // in take_first_uses().
    const int uploads = g.uploads;
    g.texture(texture);
    g.uploads = uploads;
    // An entry holds a single owner: a later prepare() with another owner takes the mark over, and
    // a null owner keeps nothing.
    g.textures[texture.get()].kept_for = owner;
}

void UiPainter::prepare(const FontFace& face, const void* owner) {
    Gl& g = *gl_;
    const int uploads = g.uploads;
    g.atlas(face);
    g.uploads = uploads;
    g.atlases[face.id()].kept_for = owner;
}

// Deletes nothing itself, so it makes no GL calls. The entries become subject to purge() again,
// and one that has gone undrawn for long enough goes at the next check.
void UiPainter::release(const void* owner) {
    for (auto& [k, c] : gl_->textures)
        if (c.kept_for == owner) c.kept_for = nullptr;
    for (auto& [k, c] : gl_->atlases)
        if (c.kept_for == owner) c.kept_for = nullptr;
}

// Reading the count also resets it.
int UiPainter::take_first_uses() { return std::exchange(gl_->uploads, 0); }

void UiPainter::draw(const DrawList& list, int width, int height) {
    Gl& g = *gl_;
    // Counted before any lookup, so that copies used in this call carry the current number.
    ++g.draws;
    if (g.draws % 300 == 0) {
        g.purge(g.textures);
        g.purge(g.atlases);
    }
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha is blended with a source factor of one so that an opaque frame stays opaque: 0.5 over
    // 1 gives 0.5 + 0.5 = 1, whereas the colour's factors would give 0.25 + 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(g.quad_program);
    glUniform2f(g.u_screen, static_cast<float>(width), static_cast<float>(height));
    glUniform1i(g.u_tex, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(g.quad_vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.quad_vbo);

    std::vector<Vertex> verts;
    auto quad = [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Color c) {
        const Vertex a{x0, y0, u0, v0, c.r, c.g, c.b, c.a}, b{x1, y0, u1, v0, c.r, c.g, c.b, c.a},
            d{x1, y1, u1, v1, c.r, c.g, c.b, c.a}, e{x0, y1, u0, v1, c.r, c.g, c.b, c.a};
        // Two triangles share the diagonal from top left (a) to bottom right (d), so each quad
        // adds six vertices.
        verts.insert(verts.end(), {a, b, d, a, d, e});
    };

    const auto& items = list.items();
    // Only adjacent items are merged, which keeps the painting order: a rectangle, a text and
    // another rectangle take three draws, even if the two rectangles could share one.
    for (std::size_t i = 0; i < items.size();) {
        const DrawItem& first = items[i];
        // Neighbours with the same texture and clip go in one draw.
        GLuint tex = g.white;
        bool coverage = false;
        // An image whose texture has no width is drawn with the fallback texture instead of being
        // uploaded.
        if (first.kind == DrawItem::Kind::Image && first.texture->width() > 0) tex = g.texture(first.texture);
        else if (first.kind == DrawItem::Kind::Text) {
            tex = g.atlas(*first.face);
            coverage = true;
        }
        verts.clear();
        std::size_t j = i;
        for (; j < items.size(); ++j) {
            const DrawItem& it = items[j];
            if (it.kind != first.kind || it.clip != first.clip) break;
            if (it.kind == DrawItem::Kind::Image && it.texture != first.texture) break;
            if (it.kind == DrawItem::Kind::Text && it.face != first.face) break;
            const ScreenRect& r = it.rect;
            if (it.kind == DrawItem::Kind::Text) {
                // Fully transparent text adds no vertices but does not break the batch.
                if (it.color.a <= 0) continue;
                for (const GlyphQuad& q : it.glyphs) quad(q.x0, q.y0, q.x1, q.y1, q.u0, q.v0, q.u1, q.v1, it.color);
            } else {
                quad(r.x, r.y, r.right(), r.bottom(), it.uv0.x, it.uv0.y, it.uv1.x, it.uv1.y, it.color);
            }
        }
        // Has to move on before the empty check, or a batch without vertices would be visited
        // again forever.
        i = j;
        if (verts.empty()) continue;
        if (first.clip) {
            const ScreenRect& c = *first.clip;
            glEnable(GL_SCISSOR_TEST);
            // GL measures the scissor box from the bottom of the frame: on a frame 600 high, a
            // clip whose bottom edge is at 150 starts at 450. Negative sizes are raised to zero
            // because GL rejects them with an error and would keep the previous box.
            glScissor(static_cast<GLint>(c.x), static_cast<GLint>(static_cast<float>(height) - c.bottom()),
                      static_cast<GLsizei>(std::max(0.0f, c.width)), static_cast<GLsizei>(std::max(0.0f, c.height)));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        // A cache hit returns the id without binding it, so the binding must be made here for each
        // batch.
        glBindTexture(GL_TEXTURE_2D, tex);
        glUniform1i(g.u_coverage, coverage ? 1 : 0);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(Vertex)), verts.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts.size()));
    }

    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glUseProgram(0);
}

void UiPainter::draw_lines(const std::vector<DebugLine>& lines, const RenderView& view, int width, int height) {
    // With nothing to draw, the GL state is left untouched.
    if (lines.empty()) return;
    Gl& g = *gl_;
    std::vector<LineVertex> verts;
    verts.reserve(lines.size() * 2);
    for (const DebugLine& l : lines) {
        verts.push_back({l.from.x, l.from.y, l.from.z, l.color.r, l.color.g, l.color.b, l.color.a});
        verts.push_back({l.to.x, l.to.y, l.to.z, l.color.r, l.color.g, l.color.b, l.color.a});
    }
    const int vw = view.width > 0 ? view.width : width, vh = view.height > 0 ? view.height : height;
    // The view's own aspect counts only when it has no viewport width of its own; otherwise the
    // ratio comes from the pixels, such as 2 for 400 x 200. The height is raised to at least 1 to
    // avoid dividing by zero.
    const float aspect = view.aspect > 0 && view.width <= 0 ? view.aspect
                                                           : static_cast<float>(vw) / static_cast<float>(std::max(vh, 1));
    const Mat4 vp = gl_view_projection(view, aspect);
    glViewport(view.x, view.y, vw, vh);
    // Lines are tested against the depth already in the frame, so nearer surfaces hide them. With
    // depth writes off they don't hide one another or anything drawn later.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(g.line_program);
    glUniformMatrix4fv(g.u_view_proj, 1, GL_FALSE, &vp[0][0]);
    glBindVertexArray(g.line_vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.line_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(LineVertex)), verts.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(verts.size()));
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    // The view may have set a smaller viewport, so the whole frame is restored for what follows.
    glViewport(0, 0, width, height);
}

}  // namespace dh
