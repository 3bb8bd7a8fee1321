/*
 * Draws planned views with OpenGL 3.3 core or ES 3.0, from shader sources built on demand to the
 * picture on the window. A frame runs begin_frame, draw_view for the views, end_views,
 * begin_overlays and present, in that order, because the targets sized and cleared by the first
 * are what the later steps draw into and read. Within draw_view a plan passes through the shadow
 * map, an optional depth pass, opaque colour, sky and transparent draws, with model matrices taken
 * from one shared instance buffer. Meshes and textures are uploaded at first use and cached by
 * uid, a version number telling when to upload again. GL state is carried from step to step, so a
 * step that changes the bound program, scissor or depth state must restore it or reset the
 * variables that mirror it.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/render/camera.h"
#include "platform/render/frame_plan.h"
#include "platform/render/gl_program.h"
#include "platform/render/light.h"
#include "platform/render/render_gpu.h"
#include "platform/render/vertex_layout.h"
#include "platform/scene/world.h"

namespace dh {

namespace {

// The model matrix arrives per instance as four columns at locations 3 to 6, which draw_instances
// points into the instance buffer. Normals take the cofactor matrix, so they stay perpendicular
// under uneven scale: scaling x by 2 turns normal (1,1,0) into (1,2,0), square to the scaled
// surface direction (2,-1,0). The sign of the determinant keeps them outward under mirroring.
const char* kMeshVertex = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_m0;
layout(location = 4) in vec4 a_m1;
layout(location = 5) in vec4 a_m2;
layout(location = 6) in vec4 a_m3;
layout(location = 7) in vec4 a_tangent;
layout(location = 8) in vec4 a_color;
uniform mat4 u_view_proj;
// The depth pass computes the same position: both must give the same depth to the last bit.
invariant gl_Position;
out vec3 v_world;
out vec3 v_normal;
#ifdef TEXTURED
uniform vec4 u_tex_st;
out vec2 v_uv;
#endif
#ifdef VERTEX_COLOR
out vec4 v_color;
#endif
#if defined(NORMAL_MAP) || defined(EMISSION_MAP) || defined(GLOSS_MAP)
// The maps take the mesh's own coordinates and their own scale and offset.
out vec2 v_uv0;
#endif
#ifdef NORMAL_MAP
out vec3 v_tangent;
out vec3 v_bitangent;
#endif
void main() {
    mat4 m = mat4(a_m0, a_m1, a_m2, a_m3);
    vec4 w = m * vec4(a_pos, 1.0);
    v_world = w.xyz;
    vec3 c0 = a_m0.xyz, c1 = a_m1.xyz, c2 = a_m2.xyz;
    mat3 cof = mat3(cross(c1, c2), cross(c2, c0), cross(c0, c1));
    v_normal = cof * a_normal * sign(dot(c0, cof[0]));
#ifdef TEXTURED
    v_uv = a_uv * u_tex_st.xy + u_tex_st.zw;
#endif
#ifdef VERTEX_COLOR
    v_color = a_color;
#endif
#if defined(NORMAL_MAP) || defined(EMISSION_MAP) || defined(GLOSS_MAP)
    v_uv0 = a_uv;
#endif
#ifdef NORMAL_MAP
    // Both lie along the surface, so they take the model matrix itself; w picks the bitangent's side.
    mat3 m3 = mat3(c0, c1, c2);
    v_tangent = m3 * a_tangent.xyz;
    v_bitangent = m3 * (cross(a_normal, a_tangent.xyz) * a_tangent.w);
#endif
    gl_Position = u_view_proj * w;
}
)";

// Lights sit in the arrays grouped as directional, point, spot, then the shadowing spot last, and
// the loops find a light's kind by index alone, so the uploaded order must match. Distance falloff
// uses r2 = distance² / range²: at half range r2 is 0.25, the window 0.9375 squared is 0.879,
// divided by 7.25 gives about 0.12; at full range it is 0. Roughness 0 gives a highlight power of
// 1024, roughness 1 a power of 2 with the highlight scaled to nothing.
const char* kMeshFragment = R"(
in vec3 v_world;
in vec3 v_normal;
#ifdef TEXTURED
in vec2 v_uv;
uniform sampler2D u_tex;
#endif
#ifdef VERTEX_COLOR
in vec4 v_color;
#endif
uniform vec4 u_color;
uniform vec3 u_camera_pos;
uniform vec4 u_fog;
uniform vec3 u_fog_color;
uniform float u_brightness;
#ifdef LIT
#define N_LIGHTS (N_DIR + N_POINT + N_SPOT + SHADOW_SPOT)
#ifdef EMISSION
uniform vec3 u_emission;
#endif
#if defined(NORMAL_MAP) || defined(EMISSION_MAP) || defined(GLOSS_MAP)
in vec2 v_uv0;
#endif
#ifdef NORMAL_MAP
in vec3 v_tangent;
in vec3 v_bitangent;
uniform sampler2D u_bump;
uniform vec4 u_bump_st;
#endif
#ifdef EMISSION_MAP
uniform sampler2D u_emission_map;
uniform vec4 u_emission_st;
#endif
#ifdef SPECULAR
uniform vec2 u_metal_rough;  // metallic, roughness; times the gloss map's b and g
#ifdef GLOSS_MAP
uniform sampler2D u_gloss;
uniform vec4 u_gloss_st;
#endif
vec3 g_view, g_spec = vec3(0.0), g_edge = vec3(0.0);
float g_power;
#endif
uniform vec3 u_ambient;
#if N_LIGHTS > 0
uniform vec4 u_light_pos[N_LIGHTS];
uniform vec4 u_light_dir[N_LIGHTS];
uniform vec4 u_light_color[N_LIGHTS];
uniform vec4 u_light_extra[N_LIGHTS];
#endif
#if SHADOW_SPOT
uniform sampler2DShadow u_shadow_map;
uniform mat4 u_shadow_matrix;
float shadow_at(vec3 world) {
    vec4 p = u_shadow_matrix * vec4(world, 1.0);
    vec3 q = p.xyz / max(p.w, 1e-6);
    float inside = step(0.0, p.w) * step(0.0, q.x) * step(q.x, 1.0) * step(0.0, q.y) * step(q.y, 1.0) * step(q.z, 1.0);
    return mix(1.0, texture(u_shadow_map, q), inside);
}
#endif
#if N_POINT + N_SPOT + SHADOW_SPOT > 0
// Light reaching v_world from a point light i along n, before any cone.
float point_light(int i, vec3 n, out vec3 l) {
    vec3 d = u_light_pos[i].xyz - v_world;
    float dist2 = max(dot(d, d), 1e-8);
    l = d * inversesqrt(dist2);
    float r2 = dist2 * u_light_color[i].w;
    float window = clamp(1.0 - r2 * r2, 0.0, 1.0);
    return max(dot(n, l), 0.0) * window * window / (1.0 + 25.0 * r2);
}
#endif
#if defined(SPECULAR) && N_LIGHTS > 0
// Light i arriving with diffuse factor a from direction l; its Blinn-Phong highlight gathers in
// g_spec, and again in g_edge weighted by how much more a grazing view reflects (Schlick).
vec3 lit_by(int i, float a, vec3 n, vec3 l) {
    vec3 h = normalize(l + g_view);
    vec3 s = u_light_color[i].rgb * (a * pow(max(dot(n, h), 0.0), g_power));
    float e = 1.0 - max(dot(l, h), 0.0), e2 = e * e;
    g_spec += s;
    g_edge += s * (e2 * e2 * e);
    return u_light_color[i].rgb * a;
}
#else
#define lit_by(i, a, n, l) (u_light_color[i].rgb * (a))
#endif
#endif
out vec4 o_color;
void main() {
#ifdef TEXTURED
    vec4 base = texture(u_tex, v_uv) * u_color;
#else
    vec4 base = u_color;
#endif
#ifdef VERTEX_COLOR
    base *= v_color;
#endif
    vec3 c = base.rgb;
#ifdef LIT
#ifdef NORMAL_MAP
    vec3 bump = texture(u_bump, v_uv0 * u_bump_st.xy + u_bump_st.zw).xyz * 2.0 - 1.0;
    vec3 n = normalize(mat3(normalize(v_tangent), normalize(v_bitangent), normalize(v_normal)) * bump);
#else
    vec3 n = normalize(v_normal);
#endif
#ifdef SPECULAR
    vec2 mr = u_metal_rough;
#ifdef GLOSS_MAP
    mr *= texture(u_gloss, v_uv0 * u_gloss_st.xy + u_gloss_st.zw).bg;
#endif
    float gloss = 1.0 - clamp(mr.y, 0.0, 1.0);
    g_power = exp2(9.0 * gloss + 1.0);
    g_view = normalize(u_camera_pos - v_world);
#endif
    vec3 light = u_ambient;
    vec3 l;
#if N_DIR > 0
    for (int i = 0; i < N_DIR; ++i) light += lit_by(i, max(dot(n, -u_light_dir[i].xyz), 0.0), n, -u_light_dir[i].xyz);
#endif
#if N_POINT > 0
    for (int i = N_DIR; i < N_DIR + N_POINT; ++i) {
        float a = point_light(i, n, l);
        light += lit_by(i, a, n, l);
    }
#endif
#if N_SPOT > 0
    for (int i = N_DIR + N_POINT; i < N_DIR + N_POINT + N_SPOT; ++i) {
        float a = point_light(i, n, l);
        light += lit_by(i, a * smoothstep(u_light_dir[i].w, u_light_extra[i].x, dot(-l, u_light_dir[i].xyz)), n, l);
    }
#endif
#if SHADOW_SPOT
    {
        const int i = N_LIGHTS - 1;
        float a = point_light(i, n, l) * smoothstep(u_light_dir[i].w, u_light_extra[i].x, dot(-l, u_light_dir[i].xyz));
        light += lit_by(i, a * mix(1.0, shadow_at(v_world), u_light_extra[i].z), n, l);
    }
#endif
#if defined(EMISSION_MAP)
    c = c * light + u_emission * texture(u_emission_map, v_uv0 * u_emission_st.xy + u_emission_st.zw).rgb;
#elif defined(EMISSION)
    c = c * light + u_emission;
#else
    c = c * light;
#endif
#ifdef SPECULAR
    // Dielectrics reflect 4% head on, metals their own colour, all of them more at grazing angles;
    // normalised so that a narrower highlight is brighter, and faded out towards fully rough,
    // which draws matte.
    vec3 f0 = mix(vec3(0.04), base.rgb, clamp(mr.x, 0.0, 1.0));
    c += (g_spec * f0 + g_edge * (1.0 - f0)) * (gloss * (g_power + 8.0) * 0.125);
#endif
#endif
#if FOG == 1
    c = mix(u_fog_color, c, clamp((u_fog.z - length(v_world - u_camera_pos)) / max(u_fog.z - u_fog.y, 1e-4), 0.0, 1.0));
#elif FOG == 2
    float fx = u_fog.x * length(v_world - u_camera_pos);
    c = mix(u_fog_color, c, exp(-fx * fx));
#endif
    o_color = vec4(c * u_brightness, base.a);
}
)";

// Position is grouped exactly as in the mesh shader, matrix times the world position, because the
// colour pass tests against these depths with less-or-equal and a differing last bit would drop
// pixels. The shadow map and settle_vertex_arrays use this program too.
const char* kDepthVertex = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 3) in vec4 a_m0;
layout(location = 4) in vec4 a_m1;
layout(location = 5) in vec4 a_m2;
layout(location = 6) in vec4 a_m3;
uniform mat4 u_view_proj;
invariant gl_Position;
void main() { gl_Position = u_view_proj * (mat4(a_m0, a_m1, a_m2, a_m3) * vec4(a_pos, 1.0)); }
)";

// Depth is written without any fragment output, so the body stays empty.
const char* kDepthFragment = R"(
void main() {}
)";

// One triangle with corners (-1,-1), (3,-1) and (-1,3) covers the whole viewport, made from the
// vertex number alone, so no vertex buffer is needed. Depth comes out as 1, the far plane, which
// lets the sky pass only where nothing nearer was drawn.
const char* kFullscreenVertex = R"(
uniform mat4 u_inv_view_proj;
out vec3 v_dir;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vec4 w = u_inv_view_proj * vec4(p, 0.0, 1.0);
    v_dir = w.xyz / w.w;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFragment = R"(
in vec3 v_dir;
uniform vec4 u_tint;
uniform sampler2D u_tex;
uniform int u_has_tex;
uniform float u_brightness;
out vec4 o_color;
void main() {
    vec3 d = normalize(v_dir);
    vec3 c;
    if (u_has_tex == 1) {
        vec2 uv = vec2(atan(d.x, d.z) / 6.2831853 + 0.5, asin(clamp(d.y, -1.0, 1.0)) / 3.14159265 + 0.5);
        c = textureLod(u_tex, uv, 0.0).rgb;
    } else {
        c = d.y >= 0.0 ? mix(vec3(1.0), vec3(0.6), d.y) : mix(vec3(1.0), vec3(0.3), min(-d.y * 4.0, 1.0));
    }
    o_color = vec4(c * u_tint.rgb * u_brightness, 1.0);
}
)";

// Sampling the sRGB frame texture yields linear light, so the colour is encoded again here;
// present switches GL's own conversion off where there is such a switch. Texels are fetched by
// pixel position without scaling, so the picture fills the window only when both have the same
// size.
const char* kPresentFragment = R"(
in vec3 v_dir;
uniform sampler2D u_frame;
out vec4 o_color;
vec3 encode(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
void main() { o_color = vec4(encode(texelFetch(u_frame, ivec2(gl_FragCoord.xy), 0).rgb), 1.0); }
)";

// Texture units: 0 the main texture, 1 the shadow map, then the material's other maps.
constexpr int kBumpUnit = 2, kEmissionUnit = 3, kGlossUnit = 4;

// A linked program and the places of its uniforms. A uniform that a variant lacks keeps location
// -1, which GL ignores in glUniform calls, so the drawing code can set most values without asking
// first.
struct Program {
    GLuint id = 0;
    GLint view_proj = -1, camera_pos = -1, color = -1, emission = -1, tex_st = -1, tex = -1, ambient = -1;
    GLint light_pos = -1, light_dir = -1, light_color = -1, light_extra = -1;
    GLint shadow_map = -1, shadow_matrix = -1, fog = -1, fog_color = -1, brightness = -1;
    GLint inv_view_proj = -1, tint = -1, has_tex = -1, frame = -1;
    GLint bump = -1, bump_st = -1, emission_map = -1, emission_st = -1, metal_rough = -1, gloss = -1, gloss_st = -1;
    // Zero matches no view, since draw_view counts its ids from 1; a fresh program therefore gets
    // its per-view uniforms at its first use.
    std::uint64_t view = 0;  // the view whose per-view uniforms it holds

    // Compiles and links, looks up the uniforms and leaves the program in use. Sampler units
    // belong to the program and do not change, so they are set once here and draws only have to
    // bind textures to those units.
    void build(const char* vs, const char* fs, const char* what, const std::string& defines = "") {
        id = gl::build_program(vs, fs, what, defines);
        auto at = [&](const char* n) { return glGetUniformLocation(id, n); };
        view_proj = at("u_view_proj");
        camera_pos = at("u_camera_pos");
        color = at("u_color");
        emission = at("u_emission");
        tex_st = at("u_tex_st");
        tex = at("u_tex");
        ambient = at("u_ambient");
        light_pos = at("u_light_pos");
        light_dir = at("u_light_dir");
        light_color = at("u_light_color");
        light_extra = at("u_light_extra");
        shadow_map = at("u_shadow_map");
        shadow_matrix = at("u_shadow_matrix");
        fog = at("u_fog");
        fog_color = at("u_fog_color");
        brightness = at("u_brightness");
        inv_view_proj = at("u_inv_view_proj");
        tint = at("u_tint");
        has_tex = at("u_has_tex");
        frame = at("u_frame");
        bump = at("u_bump");
        bump_st = at("u_bump_st");
        emission_map = at("u_emission_map");
        emission_st = at("u_emission_st");
        metal_rough = at("u_metal_rough");
        gloss = at("u_gloss");
        gloss_st = at("u_gloss_st");
        glUseProgram(id);
        if (tex >= 0) glUniform1i(tex, 0);
        if (shadow_map >= 0) glUniform1i(shadow_map, 1);
        if (frame >= 0) glUniform1i(frame, 0);
        if (bump >= 0) glUniform1i(bump, kBumpUnit);
        if (emission_map >= 0) glUniform1i(emission_map, kEmissionUnit);
        if (gloss >= 0) glUniform1i(gloss, kGlossUnit);
    }
};

// A mesh's buffers, as cached by uid. Version 0 stands for never tried; a version equal to the
// mesh's own with `ok` false means that this version was tried and cannot be drawn.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    std::uint64_t version = 0;
    // Stamped by each lookup in mesh(); purge measures a mesh's idle time from it.
    std::uint64_t last_frame = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // first index, index count
    bool ok = false;
    // Once set it stays set, so later uploads keep the dynamic usage hint.
    bool dynamic = false;
};

// A texture's GL name with the version last uploaded and the frame of its last lookup, used as for
// meshes.
struct GpuTexture {
    GLuint id = 0;
    std::uint64_t version = 0;
    std::uint64_t last_frame = 0;
};

/// Shadow map sizes: the small one for frames up to 480 pixels high.
constexpr int kShadowSizeSmall = 512;
// For higher frames; size_targets picks between the two when the frame size changes.
constexpr int kShadowSizeLarge = 1024;
// 64 bytes, four columns of 16, which is why the attribute offsets elsewhere step by 16.
constexpr GLuint kInstanceStride = sizeof(Mat4);

// Owns the GL context and what is created in it. Entry points that may be called outside a frame
// (begin_frame, prepare, warm_up, read_frame) make the context current themselves; the steps in
// between rely on begin_frame having done so.
class GpuImpl final : public Renderer::Gpu {
    /// A colour texture and a depth buffer to draw into.
    struct Target {
        // Zero names and a zero size mean not made; size_views_target compares the size to decide
        // whether to remake it.
        GLuint fbo = 0, color = 0, depth = 0;
        int w = 0, h = 0;
    };

public:
    // The context must already be current, because programs and buffers are made right away. Frame
    // targets and the shadow map wait until a size or a shadowing light calls for them.
    explicit GpuImpl(std::unique_ptr<gl::Context> c) : ctx_(std::move(c)) {
        depth_prog_.build(kDepthVertex, kDepthFragment, "depth");
        sky_.build(kFullscreenVertex, kSkyFragment, "sky");
        present_.build(kFullscreenVertex, kPresentFragment, "present");

        // A core profile draws nothing without a bound vertex array object, so the fullscreen
        // triangle, which has no attributes, binds this empty one.
        glGenVertexArrays(1, &empty_vao_);
        glGenBuffers(1, &instances_);
        // Stands in where there is no texture: it samples as 1 and leaves the colour it multiplies
        // unchanged.
        white_ = gl::make_white_texture();
        // What a mesh without tangents or vertex colours reads (generic attributes are context state).
        glVertexAttrib4f(static_cast<GLuint>(vertex_location(VertexAttribute::Tangent)), 1, 0, 0, 1);
        glVertexAttrib4f(static_cast<GLuint>(vertex_location(VertexAttribute::Color)), 1, 1, 1, 1);

        shadow_size_ = kShadowSizeSmall;  // the map is made at its first draw
        // Triangles that run clockwise on the screen count as front faces, the opposite of GL's
        // default; the Back and Front modes of set_cull rest on this.
        glFrontFace(GL_CW);
    }

    /// Lets the shadow map go; the next one is `size` texels square, made when first drawn (a
    /// scene without a shadowing light holds none).
    void release_shadow_map(int size) {
        // The caster list may still describe the old map exactly, so validity has to be dropped
        // along with the texture; otherwise draw_shadow_map would return early and leave no map to
        // sample.
        if (shadow_tex_) glDeleteTextures(1, &shadow_tex_);
        if (shadow_fbo_) glDeleteFramebuffers(1, &shadow_fbo_);
        shadow_tex_ = shadow_fbo_ = 0;
        shadow_size_ = size;
        shadow_valid_ = false;
    }

    // Creates a depth-only target of shadow_size_ squared. It leaves framebuffer 0 bound, so the
    // caller must bind the shadow framebuffer before drawing.
    void make_shadow_map() {
        glGenTextures(1, &shadow_tex_);
        glBindTexture(GL_TEXTURE_2D, shadow_tex_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadow_size_, shadow_size_, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT, nullptr);
        // Together with the compare mode below, linear filtering blends the outcomes of
        // neighbouring depth comparisons instead of the depths, which softens the shadow's edge.
        // The shader's sampler2DShadow needs that compare mode.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &shadow_fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_tex_, 0);
        // There is no colour attachment, so drawing and reading colour are switched off; desktop
        // GL may otherwise report the framebuffer as incomplete.
        GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw std::runtime_error("the shadow map framebuffer is incomplete");
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // GL deletes names in the current context, so this one is made current first. The context
    // itself outlives the body: ctx_ is a member and is destroyed after these calls.
    ~GpuImpl() override {
        SDL_GL_MakeCurrent(ctx_->window, ctx_->context);
        for (auto& [id, m] : meshes_) release(m);
        for (auto& [id, t] : textures_) glDeleteTextures(1, &t.id);
        for (auto& [key, p] : programs_) glDeleteProgram(p.id);
        for (Program* p : {&depth_prog_, &sky_, &present_}) glDeleteProgram(p->id);
        glDeleteVertexArrays(1, &empty_vao_);
        glDeleteBuffers(1, &instances_);
        glDeleteTextures(1, &white_);
        release_shadow_map(0);
        release_target();
    }

    gl::Context& context() override { return *ctx_; }

    // Asks first which context is current, so that the frequent case of no change costs no switch.
    void make_current() {
        if (SDL_GL_GetCurrentContext() != ctx_->context) SDL_GL_MakeCurrent(ctx_->window, ctx_->context);
    }

    /// The frame target, the shadow map and, under a scale, the views' target, at their sizes.
    void size_targets(int width, int height, float scale) {
        // Remaking the frame target also releases the views' target, whose size then reads 0, so
        // size_views_target below builds it again when it is needed.
        if (width != target_w_ || height != target_h_) {
            make_target(width, height);
            int shadow = height <= 480 ? kShadowSizeSmall : kShadowSizeLarge;
            if (shadow != shadow_size_) release_shadow_map(shadow);
        }
        // For a frame of 1280x720, a scale of 0.75 gives 960x540. A scale just under 1, such as
        // 0.9999, rounds back to the full size; then `scaled_` is false and the views draw
        // straight into the frame. The lower bound of 1 keeps a tiny frame from getting an empty
        // target.
        const int sw = std::max(1, static_cast<int>(std::lround(width * scale)));
        const int sh = std::max(1, static_cast<int>(std::lround(height * scale)));
        scaled_ = sw < width || sh < height;
        scale_ = scaled_ ? scale : 1.0f;
        if (scaled_) size_views_target(sw, sh);
    }

    // Keeps the target while the size stays the same, so steady frames allocate nothing. A moving
    // render scale remakes it at each new pixel size.
    void size_views_target(int w, int h) {
        if (w == scene_target_.w && h == scene_target_.h) return;
        // Leaves the new colour texture bound, which the parameter calls below depend on.
        make_target(scene_target_, w, h);
        // Sampled by a pass over the views' picture (the lens).
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    // Opens a frame: sizes the targets, clears the frame and, under a scale, the views' smaller
    // target too.
    void begin_frame(int width, int height, float scale) override {
        make_current();
        // Advanced before anything is drawn, as the last-use stamps of meshes and textures and the
        // shadow map count compare with it.
        ++frame_;
        size_targets(width, height, scale);
        bind_target();
        // A scissor left on would confine the clears below to its rectangle.
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        // Clearing depth obeys the depth mask, and begin_overlays leaves that mask off.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The frame still had to be cleared above: a pass that resolves the views' picture itself
        // may count on black where it does not draw.
        if (scaled_) {
            bind_views();
            glViewport(0, 0, scene_target_.w, scene_target_.h);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        cleared_views();
        if (frame_ % 300 == 0) purge();
    }

    // Sends the following views into a target of their own so that a later pass can sample their
    // picture. Further calls before end_views do nothing.
    void begin_own_views() override {
        if (own_views_) return;
        // Set before bind_views below, which picks the target by this flag.
        own_views_ = true;
        if (scaled_) return;  // already drawing into it, cleared by begin_frame
        // No scale applies here, so the views' target is given the full size of the frame.
        size_views_target(target_w_, target_h_);
        bind_views();
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, scene_target_.w, scene_target_.h);
        glClearColor(0, 0, 0, 1);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Viewports noted so far were drawn on the frame, not on this newly cleared target, so the
        // list starts again.
        cleared_views();
    }

    // Binds the frame at full size for the caller's pass and hands over the views' texture. That
    // texture belongs to this object and lasts until the views' target is resized or released.
    // From here on end_views leaves the frame's picture alone.
    ViewsImage resolve_own_views() override {
        views_resolved_ = true;
        bind_target();
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, target_w_, target_h_);
        return {scene_target_.color, scene_target_.w, scene_target_.h};
    }

    // Closes the 3D part of the frame. A picture drawn apart is copied into the frame unless a
    // pass has already resolved it; views drawn straight into the frame need nothing.
    void end_views() override {
        views_fresh_ = false;
        // The exchange stands left of the || so that the flag is reset for the next frame even
        // when `scaled_` is true.
        const bool apart = std::exchange(own_views_, false) || scaled_;
        const bool resolved = std::exchange(views_resolved_, false);
        if (!apart || resolved) return;
        // Scaled up into the frame, which the overlays then draw over at its full size.
        glDisable(GL_SCISSOR_TEST);
        // Reading and drawing need different framebuffers for the copy; bind_target afterwards
        // points both at the frame again for the overlays.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_target_.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
        glBlitFramebuffer(0, 0, scene_target_.w, scene_target_.h, 0, 0, target_w_, target_h_, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
        bind_target();
    }

    void draw_view(const ViewPlan& plan, const RenderSettings& settings, float brightness, Log& log,
                   FrameStats& stats) override;
    // Uploads ahead of the first draw, so the cost does not fall into a frame of play. A mesh that
    // cannot be drawn is logged by mesh() and otherwise passed over.
    void prepare(const Mesh& m, Log& log) override {
        make_current();
        mesh(m, log);
    }
    // Fetching the texture is enough to upload it; the returned name is not needed.
    void prepare(const Texture& t) override {
        make_current();
        texture(&t);
    }
    // Runs a plan through the normal drawing path so that its programs, uploads and draw states
    // are met before play. The targets are sized as for a frame, since none may exist yet, and the
    // counts go to a throwaway FrameStats. The caller's plan is changed: its depth order is
    // replaced.
    void warm_up(ViewPlan& plan, const RenderSettings& settings, int width, int height, float scale,
                 Log& log) override {
        make_current();
        size_targets(width, height, scale);
        // What the targets hold is unknown at this point, so draw_view must clear its viewport.
        views_fresh_ = false;
        FrameStats ignored;
        // Every opaque draw in the depth pass too, so that its program meets each vertex layout.
        plan.depth_order = plan.opaque;
        draw_view(plan, settings, 1, log, ignored);
        // The map now holds the warm-up's casters; the next view with a shadowing light draws it
        // again.
        shadow_valid_ = false;
    }

    // Hands over the count gathered since the last call and starts again at 0.
    int take_first_uses() override { return std::exchange(first_uses_, 0); }
    // Replaces both sets rather than adding to them, so the caller passes the complete lists. Kept
    // uids are exempt from purge; this call itself uploads nothing.
    void keep(std::vector<std::uint64_t> meshes, std::vector<std::uint64_t> textures) override {
        kept_meshes_ = std::unordered_set<std::uint64_t>(meshes.begin(), meshes.end());
        kept_textures_ = std::unordered_set<std::uint64_t>(textures.begin(), textures.end());
    }

    // Gives the overlay passes one known starting state whatever the 3D passes left: the full
    // frame, no depth, blending or culling, and no program or vertex array bound.
    void begin_overlays() override {
        bind_target();
        glViewport(0, 0, target_w_, target_h_);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glUseProgram(0);
        glBindVertexArray(0);
        glActiveTexture(GL_TEXTURE0);
    }

    // Reads the frame target back, not the window. Before the first target exists the result is an
    // empty 0x0 image.
    Image read_frame() override {
        Image img;
        if (!fbo_) return img;
        make_current();
        img.width = target_w_;
        img.height = target_h_;
        img.rgba.resize(static_cast<std::size_t>(target_w_) * target_h_ * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // GL returns the bottom row first while Image wants the top row first, so rows are copied
        // in reverse: in a frame 720 pixels high, image row 0 comes from raw row 719.
        std::vector<std::uint8_t> raw(img.rgba.size());
        glReadPixels(0, 0, target_w_, target_h_, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        const std::size_t row = static_cast<std::size_t>(target_w_) * 4;
        for (int y = 0; y < target_h_; ++y)
            std::memcpy(&img.rgba[static_cast<std::size_t>(y) * row],
                        &raw[static_cast<std::size_t>(target_h_ - 1 - y) * row], row);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        return img;
    }

    // Without a visible window there is nothing to swap; waiting for the GPU then makes the
    // measured frame time include the drawing. With one, the frame texture is drawn over the
    // window's own framebuffer and swapped.
    void present(bool finish) override {
        if (!ctx_->visible) {
            if (finish) glFinish();
            return;
        }
        int w = 0, h = 0;
        // The size in pixels, which on high-density displays can exceed the window's size in
        // screen units.
        SDL_GL_GetDrawableSize(ctx_->window, &w, &h);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The present shader encodes to sRGB itself, so GL's conversion must be off or the colours
        // would be encoded twice. Core OpenGL ES has no such switch.
        if (!ctx_->gles) glDisable(GL_FRAMEBUFFER_SRGB);
        glViewport(0, 0, w, h);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glUseProgram(present_.id);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, color_);
        glBindVertexArray(empty_vao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        SDL_GL_SwapWindow(ctx_->window);
    }

private:
    // The shaders write linear light and the target stores sRGB, so GL has to convert on write,
    // which also makes blending work in linear light. Desktop GL needs this enabled; OpenGL ES
    // converts for an sRGB target by itself.
    void bind_target() {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        if (!ctx_->gles) glEnable(GL_FRAMEBUFFER_SRGB);
    }

    // Remakes the frame target and copies its names and size into the plain members that the other
    // methods read. Both have to change together.
    void make_target(int w, int h) {
        release_target();
        make_target(frame_target_, w, h);
        fbo_ = frame_target_.fbo;
        color_ = frame_target_.color;
        target_w_ = w;
        target_h_ = h;
    }

    // Replaces `t` with a target of the given size and leaves its texture and framebuffer bound.
    // An incomplete framebuffer throws.
    static void make_target(Target& t, int w, int h) {
        release(t);
        t.w = w;
        t.h = h;
        glGenTextures(1, &t.color);
        glBindTexture(GL_TEXTURE_2D, t.color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // There is a single level, and GL's default minifying filter expects mipmaps, without
        // which the texture could not be sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glGenRenderbuffers(1, &t.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glGenFramebuffers(1, &t.fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw std::runtime_error("the frame target " + std::to_string(w) + "x" + std::to_string(h) + " is incomplete");
    }

    // Resetting the whole struct zeroes the size as well, so the next size check remakes the
    // target and a second release deletes nothing.
    static void release(Target& t) {
        if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
        if (t.color) glDeleteTextures(1, &t.color);
        if (t.depth) glDeleteRenderbuffers(1, &t.depth);
        t = {};
    }

    // Lets both targets go and clears the copied names; read_frame takes a zero `fbo_` as no frame
    // yet.
    void release_target() {
        release(frame_target_);
        release(scene_target_);
        fbo_ = color_ = 0;
        target_w_ = target_h_ = 0;
    }

    /// The views' target was just cleared to opaque black with the far depth: a view whose
    /// viewport no view of the frame drew on yet and that clears to black need not clear again
    /// (a scissored clear is a pass over its pixels on a software rasteriser).
    void cleared_views() {
        views_fresh_ = true;
        views_drawn_.clear();
    }
    // Two stereo eyes at x 0 to 640 and 640 to 1280 only touch, since 640 < 640 is false, so
    // neither needs a clear. A second view over an area already drawn on overlaps and must clear,
    // as must a background other than opaque black.
    bool view_needs_clear(const std::array<int, 4>& viewport, const Vec4& colour) const {
        if (!views_fresh_ || colour != Vec4(0, 0, 0, 1)) return true;
        const int x = viewport[0], y = viewport[1], w = viewport[2], h = viewport[3];
        return std::any_of(views_drawn_.begin(), views_drawn_.end(), [&](const std::array<int, 4>& o) {
            return x < o[0] + o[2] && o[0] < x + w && y < o[1] + o[3] && o[1] < y + h;
        });
    }

    /// The target the views draw into: the frame, or a smaller one under a render scale.
    void bind_views() {
        // Both reasons for a separate target lead to the same one; without either the views draw
        // into the frame itself.
        glBindFramebuffer(GL_FRAMEBUFFER, scaled_ || own_views_ ? scene_target_.fbo : fbo_);
        if (!ctx_->gles) glEnable(GL_FRAMEBUFFER_SRGB);
    }

    // Zeroes the names so that a later upload sees no vertex array and creates new ones.
    static void release(GpuMesh& m) {
        if (m.vao) glDeleteVertexArrays(1, &m.vao);
        if (m.vbo) glDeleteBuffers(1, &m.vbo);
        if (m.ibo) glDeleteBuffers(1, &m.ibo);
        m.vao = m.vbo = m.ibo = 0;
    }

    // Runs every 300 frames and drops what has been idle for more than 600. A mesh last used in
    // frame 100 survives the passes at 600 (idle 500) and goes at 900 (idle 800). If it is needed
    // again, its new cache entry starts at version 0 and it is uploaded afresh.
    void purge() {
        for (auto it = meshes_.begin(); it != meshes_.end();)
            if (frame_ - it->second.last_frame > 600 && !kept_meshes_.contains(it->first)) {
                release(it->second);
                it = meshes_.erase(it);
            } else {
                ++it;
            }
        for (auto it = textures_.begin(); it != textures_.end();)
            if (frame_ - it->second.last_frame > 600 && !kept_textures_.contains(it->first)) {
                glDeleteTextures(1, &it->second.id);
                it = textures_.erase(it);
            } else {
                ++it;
            }
    }

    GpuMesh* mesh(const Mesh& m, Log& log);
    /// Takes the bound vertex array object of a newly uploaded mesh to the form its draws leave it in.
    void settle_vertex_arrays();
    GLuint texture(const Texture* t);
    void draw_shadow_map(const ShadowPlan& shadow, Log& log, FrameStats& stats);
    /// Draws `count` instances of a mesh's sub-mesh (-1: all of them) from instance `first` of
    /// the instance buffer.
    void draw_instances(const GpuMesh& g, int submesh, std::size_t first, std::size_t count);
    static void set_cull(CullMode cull);
    /// The colour of the opaque draws in `colour_order_`, each bound by `use`; draws lit by the
    /// shadowing light draw without it outside its reach on the screen.
    template <class Use>
    void draw_opaque_colour(const ViewPlan& plan, int vx, int vy, int vw, int vh, Use& use, Log& log,
                            FrameStats& stats);

    // Declared first, so it is destroyed after the other members.
    std::unique_ptr<gl::Context> ctx_;
    Program& mesh_program(const ShaderVariant& variant);
    /// Counts a first use when the draw's state is new to its program.
    void note_draw_state(const PlannedDraw& d, bool transparent);

    // Adding to an unordered_map does not move its elements, so draw_view can hold a pointer to
    // the current program while another is compiled.
    std::unordered_map<std::uint32_t, Program> programs_;  // mesh programs by variant
    // Numbers the draw_view calls, so that a program can tell whether its camera, fog and
    // brightness values are from this view.
    std::uint64_t view_count_ = 0;
    Program depth_prog_, sky_, present_;
    GLuint empty_vao_ = 0, instances_ = 0, white_ = 0;
    GLuint shadow_tex_ = 0, shadow_fbo_ = 0;
    int shadow_size_ = 0;
    // What the shadow map holds: drawn again only when its light, a caster or its size changed.
    struct DrawnCaster {
        // The version catches a mesh edited in place, whose uid stays the same. The matrix is held
        // by value because the plan's pointer is not kept between frames.
        std::uint64_t mesh, version;
        Mat4 model;
        bool operator==(const DrawnCaster&) const = default;
    };
    bool shadow_valid_ = false;
    // The light matrix the map was drawn with; a light that moved or turned changes it.
    Mat4 shadow_vp_{0};
    // The list of the map as drawn and the one being compared; they are swapped so that their
    // storage is reused.
    std::vector<DrawnCaster> shadow_drawn_, shadow_next_;
    // Lets a second view in the same frame with the same light matrix go uncounted.
    std::uint64_t shadow_used_frame_ = 0;
    Target frame_target_, scene_target_;  // the frame; the views' own under a render scale
    bool scaled_ = false;                 // this frame's views draw into scene_target_
    bool own_views_ = false;              // ... and so they do for a pass over their picture
    bool views_resolved_ = false;         // that pass drew them into the frame
    bool views_fresh_ = false;            // the views' target cleared this frame, see view_needs_clear
    std::vector<std::array<int, 4>> views_drawn_;  // viewports drawn since
    // Stays at 1 whenever the views draw at full size.
    float scale_ = 1;
    GLuint fbo_ = 0, color_ = 0;
    int target_w_ = 0, target_h_ = 0;
    std::uint64_t frame_ = 0;
    int first_uses_ = 0;
    std::unordered_set<std::uint64_t> kept_meshes_, kept_textures_;
    // The keys met so far, gathered over the life of the context and used only for the first-use
    // count.
    std::unordered_set<std::uint64_t> draw_states_;
    // mesh() returns pointers into this map. They survive insertions but not an erase, and purge
    // runs from begin_frame, before the frame's views look meshes up.
    std::unordered_map<std::uint64_t, GpuMesh> meshes_;
    std::unordered_map<std::uint64_t, GpuTexture> textures_;
    // This vector and the ones below are scratch storage, kept as members so that frames of
    // similar size need no new allocations.
    std::vector<Mat4> instance_data_;
    std::vector<PlannedDraw> colour_order_;
    std::vector<float> vertex_data_;
    std::vector<std::uint32_t> index_data_;
};

// Finds the program for a variant or compiles it on the spot. Variants with equal keys share one
// program, so the key has to tell apart whatever changes the defines.
Program& GpuImpl::mesh_program(const ShaderVariant& variant) {
    const std::uint32_t key = variant.key();
    auto it = programs_.find(key);
    if (it != programs_.end()) return it->second;
    Program& p = programs_[key];
    ++first_uses_;
    p.build(kMeshVertex, kMeshFragment, variant.lit ? "lit" : "unlit", variant.defines());
    return p;
}

// Packs the draw's state into 64 bits and counts it if new; nothing drawn depends on the result.
// The variant key takes the bits below 20, the vertex layout bits 20 and 21, the transparent state
// 22 to 24, and four maps of 6 bits each run from 25 to 48. A variant key that reached bit 20
// would mix with the layout.
void GpuImpl::note_draw_state(const PlannedDraw& d, bool transparent) {
    // What a software rasteriser's compiled form of a program depends on, besides the program:
    // the blending and depth test (the opaque colour always draws under one), the vertex
    // layout, and the format, filtering, wrapping and size class of each map it samples.
    const Material& m = *d.material;
    std::uint64_t key = d.variant.key();
    key |= static_cast<std::uint64_t>((d.mesh->tangents().empty() ? 0 : 1) | (d.mesh->colors().empty() ? 0 : 2)) << 20;
    // The lowest of the three bits marks the draw as transparent, so one with alpha blending and
    // no depth test still differs from an opaque one.
    if (transparent)
        key |= (1ull | (m.blend == BlendMode::Additive ? 2ull : 0) | (m.depth_test ? 4ull : 0)) << 22;
    const std::pair<bool, const char*> maps[] = {{d.variant.textured, "_MainTex"},
                                                 {d.variant.normal_map, "_BumpMap"},
                                                 {d.variant.emission_map, "_EmissionMap"},
                                                 {d.variant.gloss_map, "_MetallicGlossMap"}};
    int shift = 25;
    for (const auto& [sampled, name] : maps) {
        const TextureSlot* slot = sampled ? m.find_texture(name) : nullptr;
        if (slot && slot->texture) {
            const Texture& t = *slot->texture;
            // A power of two shares no bit with the number below it: 256 & 255 is 0, while 300 &
            // 299 is 296.
            const bool pot = (t.width() & (t.width() - 1)) == 0 && (t.height() & (t.height() - 1)) == 0;
            // The first bit says that a map is present, so a texture with none of the other
            // properties is still told apart from no texture.
            const unsigned bits = 1u | (t.srgb ? 2u : 0u) | (t.mipmaps ? 4u : 0u) |
                                  (t.filter == Texture::Filter::Linear ? 8u : 0u) |
                                  (t.wrap == Texture::Wrap::Repeat ? 16u : 0u) | (pot ? 32u : 0u);
            key |= static_cast<std::uint64_t>(bits) << shift;
        }
        // Advances for an unused map too, so that a given map keeps its own bits whichever others
        // are in use.
        shift += 6;
    }
    if (draw_states_.insert(key).second) ++first_uses_;
}

// Returns the uploaded form of a mesh, uploading when its version has changed, or nullptr when it
// cannot be drawn. It may bind other buffers on the way, so callers bind their own afterwards.
GpuMesh* GpuImpl::mesh(const Mesh& m, Log& log) {
    GpuMesh& g = meshes_[m.uid()];
    g.last_frame = frame_;
    // A failed version answers nullptr from here on without being checked again, so its error is
    // logged once per version and not once per frame.
    if (g.version == m.version()) return g.ok ? &g : nullptr;
    bool reupload = g.version != 0;
    // Noted before the checks below, so that a failure is remembered along with the version.
    g.version = m.version();
    g.ok = false;
    if (m.vertices().empty()) return nullptr;
    if (std::string problem = mesh_vertex_problem(m); !problem.empty()) {
        log.error("mesh \"" + m.name() + "\": " + problem + "; not drawn");
        return nullptr;
    }
    const VertexLayout layout = VertexLayout::of(m);
    layout.interleave(m, vertex_data_);
    index_data_.clear();
    g.ranges.clear();
    for (std::size_t s = 0; s < m.submesh_count(); ++s) {
        const auto& tris = m.triangles(s);
        // The sub-meshes lie one after another in a single index buffer: sub-meshes of 6 and 3
        // indices give the ranges (0, 6) and (6, 3).
        std::uint32_t first = static_cast<std::uint32_t>(index_data_.size());
        index_data_.insert(index_data_.end(), tris.begin(), tris.end());
        g.ranges.emplace_back(first, static_cast<std::uint32_t>(tris.size()));
    }
    // Asked of the vertex array, not of the version: a mesh that was empty at first and filled
    // later has a version on record but no buffers yet.
    const bool created = !g.vao;
    if (created) {
        ++first_uses_;
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
    }
    // The vertex array object records the attribute pointers and the index buffer bound below, so
    // it must be bound first. An update sets the attributes again too, as the mesh may have gained
    // or lost some.
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    for (int a = 0; a < layout.count; ++a) {
        const VertexLayout::Attribute& at = layout.attributes[static_cast<std::size_t>(a)];
        glEnableVertexAttribArray(static_cast<GLuint>(at.location));
        glVertexAttribPointer(static_cast<GLuint>(at.location), at.components, GL_FLOAT, GL_FALSE, layout.stride,
                              reinterpret_cast<void*>(static_cast<std::size_t>(at.offset)));
    }
    // Attributes a mesh does not carry read the context's constant values (set in init).
    for (VertexAttribute optional : {VertexAttribute::Tangent, VertexAttribute::Color})
        if (!layout.find(optional)) glDisableVertexAttribArray(static_cast<GLuint>(vertex_location(optional)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    // Locations 3 to 6 hold the model matrix and advance once per instance instead of once per
    // vertex. Their pointers are left to draw_instances, since they differ from draw to draw.
    for (GLuint a = 3; a < 7; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    // A mesh that changes after its first upload is written again every time: keep it dynamic.
    g.dynamic = g.dynamic || reupload;
    GLenum usage = g.dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertex_data_.size() * sizeof(float)), vertex_data_.data(),
                 usage);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(index_data_.size() * 4), index_data_.data(), usage);
    // Needed once per vertex array object, so later uploads of the same mesh skip it.
    if (created) settle_vertex_arrays();
    // Unbound so that a later index buffer binding cannot change this mesh's record.
    glBindVertexArray(0);
    g.ok = true;
    return &g;
}

void GpuImpl::settle_vertex_arrays() {
    // Every draw points the instance attributes at its own part of the instance buffer. Mesa's
    // GL layer lays out a vertex array object's attributes in another form once it has changed
    // more than 4 times, and its software rasteriser compiles each program's vertex fetch for
    // each form it meets: a mesh first drawn a few times in the load's warm-up and then more
    // often in play paid a compile per program at first sight. Empty draws (which draw nothing
    // and need only a program bound) take each new mesh to the form play leaves it in.
    constexpr int kChanges = 8;
    // An upload can happen in the middle of a pass, as in draw_shadow_map after its program is
    // bound, so the program in use is saved here and restored at the end.
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glUseProgram(depth_prog_.id);
    glBindBuffer(GL_ARRAY_BUFFER, instances_);
    // Each round points the four columns one matrix further on (64 bytes for k = 1, 128 for k =
    // 2), so that the pointers really change between draws. With an index count of 0 nothing is
    // read from there.
    for (int k = 1; k <= kChanges; ++k) {
        for (GLuint a = 0; a < 4; ++a)
            glVertexAttribPointer(3 + a, 4, GL_FLOAT, GL_FALSE, kInstanceStride,
                                  reinterpret_cast<void*>(static_cast<std::size_t>(k) * kInstanceStride + a * 16));
        glDrawElementsInstanced(GL_TRIANGLES, 0, GL_UNSIGNED_INT, nullptr, 1);
    }
    glUseProgram(static_cast<GLuint>(program));
}

// Returns the GL name of a texture, uploading it if it is new or changed. A null or zero-width
// texture gives the white one.
GLuint GpuImpl::texture(const Texture* t) {
    if (!t || t->width() == 0) return white_;
    GpuTexture& g = textures_[t->uid()];
    g.last_frame = frame_;
    if (g.version == t->version() && g.id) return g.id;
    g.version = t->version();
    if (!g.id) {
        ++first_uses_;
        glGenTextures(1, &g.id);
    }
    // An upload leaves its texture on unit 0, replacing whatever was bound there, so callers bind
    // what they draw with after this call.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, g.id);
    // Texture coordinate (0, 0) is the image's bottom left.
    gl::upload_texture(*t, true);
    return g.id;
}

// GL 3.3 and ES 3.0 cannot start an instanced draw at a given instance, so the matrix attributes
// are pointed at the first one instead: with `first` = 10, column a is read from byte 640 + 16a.
void GpuImpl::draw_instances(const GpuMesh& g, int submesh, std::size_t first, std::size_t count) {
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instances_);
    for (GLuint a = 0; a < 4; ++a)
        glVertexAttribPointer(3 + a, 4, GL_FLOAT, GL_FALSE, kInstanceStride,
                              reinterpret_cast<void*>(first * kInstanceStride + a * 16));
    for (std::size_t s = 0; s < g.ranges.size(); ++s) {
        if (submesh >= 0 && s != static_cast<std::size_t>(submesh)) continue;
        const auto& [start, indices] = g.ranges[s];
        // The offset is in bytes, 4 per index. Empty sub-meshes are skipped.
        if (indices)
            glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(indices), GL_UNSIGNED_INT,
                                    reinterpret_cast<void*>(static_cast<std::size_t>(start) * 4),
                                    static_cast<GLsizei>(count));
    }
}

// Sets the face culling of a material; both the depth and the colour pass go through here.
void GpuImpl::set_cull(CullMode cull) {
    if (cull == CullMode::Off) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(cull == CullMode::Back ? GL_BACK : GL_FRONT);
    }
}

// Brings the shadow map up to date for one view and redraws it only when the light matrix, the map
// or the caster list differs from what it holds. The lists are compared in order, so the same
// casters in another order cause a redraw too. It changes the framebuffer, viewport and instance
// buffer, so it has to run before a view sets its own.
void GpuImpl::draw_shadow_map(const ShadowPlan& shadow, Log& log, FrameStats& stats) {
    stats.shadow_casters = static_cast<int>(shadow.casters.size());
    // Every view of a frame (both eyes of the stereo view) sees the same shadow map.
    if (shadow_used_frame_ != frame_ || shadow_vp_ != shadow.view_proj) ++stats.shadow_maps;
    shadow_used_frame_ = frame_;
    shadow_next_.clear();
    for (const ShadowCaster& c : shadow.casters) shadow_next_.push_back({c.mesh->uid(), c.mesh->version(), *c.model});
    if (shadow_valid_ && shadow_vp_ == shadow.view_proj && shadow_next_ == shadow_drawn_) return;
    // Recorded before drawing; the swap turns the list just built into the record of what the map
    // holds.
    shadow_valid_ = true;
    shadow_vp_ = shadow.view_proj;
    std::swap(shadow_drawn_, shadow_next_);
    ++stats.shadow_redraws;

    if (!shadow_tex_) make_shadow_map();
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
    glViewport(0, 0, shadow_size_, shadow_size_);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    // Clears to the far depth, so places without a caster compare as lit.
    glClear(GL_DEPTH_BUFFER_BIT);
    // With no casters the cleared map is already right, and it counts as valid for the next view.
    if (shadow.casters.empty()) return;
    instance_data_.clear();
    // Matrices go in caster order, so a caster's index is also its instance number in the draws
    // below.
    for (const ShadowCaster& c : shadow.casters) instance_data_.push_back(*c.model);
    // Both sides of a surface cast, so a flat one-sided mesh shadows whichever way it faces the
    // light.
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // Pushes the stored depths a little away from the light, more on steep surfaces, so that a lit
    // surface does not shadow itself through rounding.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(depth_prog_.id);
    glUniformMatrix4fv(depth_prog_.view_proj, 1, GL_FALSE, glm::value_ptr(shadow.view_proj));
    glBindBuffer(GL_ARRAY_BUFFER, instances_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_data_.size() * sizeof(Mat4)), instance_data_.data(),
                 GL_STREAM_DRAW);
    const auto& casters = shadow.casters;
    for (std::size_t i = 0; i < casters.size();) {
        // Neighbours with the same mesh become one instanced call. Only neighbours are joined, so
        // casters sorted by mesh need fewer calls.
        std::size_t j = i;
        while (j < casters.size() && casters[j].mesh == casters[i].mesh) ++j;
        if (const GpuMesh* g = mesh(*casters[i].mesh, log)) {
            draw_instances(*g, -1, i, j - i);
            ++stats.draw_calls;
        }
        i = j;
    }
    // Left on, it would shift the depths of the views as well.
    glDisable(GL_POLYGON_OFFSET_FILL);
}

namespace {

/// Pixels [x0, x1) x [y0, y1) of the views' target.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The ends are exclusive, so equal ends mean empty, and so do crossed ones, which & produces
    // for rectangles that do not meet.
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    // The overlap: x ranges [0, 10) and [20, 30) give x0 = 20 and x1 = 10, which empty() reports
    // as nothing.
    PixelRect operator&(const PixelRect& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

}  // namespace

// Draws the runs of equal calls in colour_order_, splitting some by scissor rectangles. A run lit
// by the shadowing light is drawn as planned inside the light's screen rectangle and with a
// cheaper program around it, provided the pixels saved outweigh the added calls. The scissor must
// equal the viewport on entry and does so again on return.
template <class Use>
void GpuImpl::draw_opaque_colour(const ViewPlan& plan, int vx, int vy, int vw, int vh, Use& use, Log& log,
                                 FrameStats& stats) {
    const PixelRect viewport{vx, vy, vx + vw, vy + vh};
    // A rectangle of the view with a margin of pixels all round: fragments are shaded at pixel
    // centres from interpolated positions, a little off the exact projection.
    auto pixels = [&](const ScreenRect& r) {
        // Without this the margin would turn an empty rectangle into a small real one.
        if (r.empty()) return PixelRect{};
        constexpr int kMargin = 2;
        // Takes -1..1 across the viewport to pixels: 0.5 in a viewport from 0 to 1280 gives 1.5 *
        // 0.5 * 1280 = 960.
        auto at = [](float ndc, int origin, int size) { return static_cast<float>(origin) + (ndc + 1) * 0.5f * static_cast<float>(size); };
        // Rounds outwards before adding the margin: edges at 100.4 and 200.2 become 98 and 203.
        const PixelRect p{static_cast<int>(std::floor(at(r.lo.x, vx, vw))) - kMargin,
                          static_cast<int>(std::floor(at(r.lo.y, vy, vh))) - kMargin,
                          static_cast<int>(std::ceil(at(r.hi.x, vx, vw))) + kMargin,
                          static_cast<int>(std::ceil(at(r.hi.y, vy, vh))) + kMargin};
        return p & viewport;
    };
    // When the light reaches the whole view there is nothing around it to save.
    const bool split = !plan.shadow_reach.whole();
    // Mirrors GL's scissor rectangle, which draw_view has just set to the viewport; clip_to uses
    // it to skip calls that change nothing.
    PixelRect scissor = viewport;
    auto clip_to = [&](const PixelRect& r) {
        if (r == scissor) return;
        scissor = r;
        glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    };

    const std::vector<PlannedDraw>& items = colour_order_;
    // In the instance buffer the depth pass's matrices come first, so item i of this list is
    // instance base + i.
    const std::size_t base = plan.depth_order.size();
    for (std::size_t i = 0; i < items.size();) {
        std::size_t j = i + 1;
        while (j < items.size() && items[i].same_call(items[j])) ++j;
        const PlannedDraw& d = items[i];
        const GpuMesh* g = mesh(*d.mesh, log);
        // The whole run shares the mesh, so it is skipped together.
        if (!g) {
            i = j;
            continue;
        }
        // `as` chooses the program and uniforms, while mesh and instances stay those of the run;
        // that lets one run be drawn both with and without the light.
        auto draw = [&](const PlannedDraw& as) {
            use(as, false);
            note_draw_state(as, false);
            draw_instances(*g, d.submesh, base + i, j - i);
            ++stats.draw_calls;
        };
        // Counted once per run, however many pieces it is drawn in.
        stats.instances += static_cast<int>(j - i);
        if (!split || !d.variant.shadowed_spot) {
            clip_to(viewport);
            draw(d);
        } else {
            // Where the light reaches it as planned; around that, without the light.
            ScreenRect bounds = ScreenRect::none(), lit = ScreenRect::none();
            // Gathers the screen area of the whole run and the part of it the light reaches, since
            // one call draws all instances under one scissor.
            for (std::size_t k = i; k < j; ++k) {
                bounds.lo = glm::min(bounds.lo, items[k].screen.lo);
                bounds.hi = glm::max(bounds.hi, items[k].screen.hi);
                // An instance out of the light's reach must not widen the lit rectangle.
                if (items[k].lit.empty()) continue;
                lit.lo = glm::min(lit.lo, items[k].lit.lo);
                lit.hi = glm::max(lit.hi, items[k].lit.hi);
            }
            const PixelRect where = pixels(bounds), in = pixels(lit) & where;
            // The strips below and above the lit part, and left and right of it.
            std::array<PixelRect, 4> around{where};
            // With an area of 100x100 and a lit part of x 30 to 60, y 20 to 50, the strips hold
            // 2000, 5000, 900 and 1200 pixels, and with the lit 900 they make up the full 10000.
            // No pixel lies in two pieces. When nothing is lit, the first entry stays the whole
            // area.
            if (!in.empty())
                around = {PixelRect{where.x0, where.y0, where.x1, in.y0}, PixelRect{where.x0, in.y1, where.x1, where.y1},
                          PixelRect{where.x0, in.y0, in.x0, in.y1}, PixelRect{in.x1, in.y0, where.x1, in.y1}};
            // Each extra call costs the draw's vertices again (shaded on the main thread by a
            // software rasteriser) and the driver's work per call: worth it only for many pixels.
            // The pixels saved: what the instances' own rectangles hold of the strips.
            std::size_t strips = 0;
            long long saved = 0;
            for (PixelRect& strip : around) {
                strip = strip & where;
                if (strip.empty()) continue;
                ++strips;
                // Bounds of spread-out instances can hold much empty screen, so only pixels inside
                // an instance's own rectangle count; where two overlap, both count.
                for (std::size_t k = i; k < j; ++k)
                    if (const PixelRect part = strip & pixels(items[k].screen); !part.empty())
                        saved += static_cast<long long>(part.x1 - part.x0) * (part.y1 - part.y0);
            }
            // Four strips of a 24-vertex mesh with 10 instances cost 4 times the sum of the
            // per-call price and 240 per-vertex prices. With no lit part the cost is 0, as the one
            // call merely changes to the cheaper program.
            const long long cost = static_cast<long long>(in.empty() ? 0 : strips) *
                                   (kSplitPixelsPerCall + kSplitPixelsPerVertex * static_cast<long long>(d.mesh->vertices().size() * (j - i)));
            // Too little to gain: the run is drawn whole with the light, which gives the same
            // picture.
            if (!in.empty() && saved < cost) {
                clip_to(viewport);
                draw(d);
            } else {
                // An empty rectangle is skipped here and for the strips, as it could carry a
                // negative size, which glScissor rejects.
                if (!in.empty()) {
                    clip_to(in);
                    draw(d);
                }
                const PlannedDraw unlit = without_shadowing_light(d);
                for (const PixelRect& strip : around)
                    if (!strip.empty()) {
                        clip_to(strip);
                        draw(unlit);
                        ++stats.split_draws;
                    }
            }
        }
        i = j;
    }
    // The sky and transparent draws that follow expect the full viewport.
    clip_to(viewport);
}

// Draws one planned view into the views' target. The shadow map comes first because it uses its
// own framebuffer; then all matrices are uploaded at once, the viewport is cleared if needed, and
// the passes follow. Several views may be drawn in a frame, and the scissor keeps each to its own
// rectangle.
void GpuImpl::draw_view(const ViewPlan& plan, const RenderSettings& settings, float brightness, Log& log,
                        FrameStats& stats) {
    const RenderView& view = plan.view;
    stats.culled += plan.culled;
    stats.unseen += plan.unseen;
    stats.hidden += plan.hidden;
    // A negative index means that no light of this view casts shadows.
    if (plan.shadow.light >= 0) draw_shadow_map(plan.shadow, log, stats);
    const Mat4& vp = plan.view_proj;
    const auto& lights = plan.lights;

    // The large opaque draws twice: depth only, nearest draws first, then every opaque draw's
    // colour (see below). The instance buffer holds both orders and the transparent draws.
    const bool depth_pass = !plan.depth_order.empty();
    // Reversed for the less-or-equal test of the colour pass, as explained further down.
    colour_order_.assign(plan.opaque.rbegin(), plan.opaque.rend());
    // The parts lie end to end: with 2 depth, 5 opaque and 3 transparent draws, the opaque
    // matrices start at instance 2 and the transparent ones at 7. The base numbers passed to the
    // draws depend on this order.
    instance_data_.clear();
    for (const PlannedDraw& d : plan.depth_order) instance_data_.push_back(*d.model);
    for (const PlannedDraw& d : colour_order_) instance_data_.push_back(*d.model);
    for (const PlannedDraw& d : plan.transparent) instance_data_.push_back(*d.model);
    glBindBuffer(GL_ARRAY_BUFFER, instances_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_data_.size() * sizeof(Mat4)), instance_data_.data(),
                 GL_STREAM_DRAW);

    // Clear the viewport.
    bind_views();
    // Edges are rounded and widths taken from their difference, so neighbouring views still meet.
    // Two views 321 pixels wide at scale 0.5 get the edges 0, 161 and 321; rounding each width
    // alone would give 161 twice, one pixel too many.
    auto scaled = [&](int v) { return scaled_ ? static_cast<int>(std::lround(static_cast<float>(v) * scale_)) : v; };
    const int vx = scaled(view.x), vy = scaled(view.y);
    const int vw = scaled(view.x + plan.width) - vx, vh = scaled(view.y + plan.height) - vy;
    glViewport(vx, vy, vw, vh);
    // A clear ignores the viewport, so the scissor is what keeps it off the other views.
    glScissor(vx, vy, vw, vh);
    glEnable(GL_SCISSOR_TEST);
    // The sky will cover the background, so black is as good as any colour, and black lets
    // view_needs_clear skip the work.
    const bool sky_clear = view.clear_sky && settings.sky;
    Vec4 bg = sky_clear ? Vec4(0, 0, 0, 1) : to_linear(view.background);
    bg.a = 1;
    glDepthMask(GL_TRUE);
    if (view_needs_clear({vx, vy, vw, vh}, bg)) {
        glClearColor(bg.r, bg.g, bg.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Noted even when no clear was needed, so that a later view on the same pixels clears them.
    views_drawn_.push_back({vx, vy, vw, vh});

    const Vec3 fog_color = Vec3(to_linear(settings.fog_color));
    const float total_brightness = settings.brightness * brightness;
    const Vec3 ambient = Vec3(to_linear(settings.ambient));

    glActiveTexture(GL_TEXTURE1);
    // Bound after draw_shadow_map, which may have just created the texture. Unit 1 is left to it
    // for the rest of the view, as materials use the other units.
    glBindTexture(GL_TEXTURE_2D, shadow_tex_);
    glActiveTexture(GL_TEXTURE0);

    // These variables mirror what is bound, so that `use` can skip repeated GL calls. Code that
    // binds a program without `use` has to set `current` back to null.
    const Program* current = nullptr;
    const std::uint64_t view_id = ++view_count_;
    const Material* bound_material = nullptr;
    LightSet bound_lights{};
    bool lights_bound = false;

    // Readies GL for a draw in three steps: program, material, lights, each skipped when
    // unchanged. Runs sorted by state therefore cost few calls.
    auto use = [&](const PlannedDraw& d, bool transparent) {
        Program& p = mesh_program(d.variant);
        const bool lit = d.variant.lit;
        if (&p != current) {
            current = &p;
            glUseProgram(p.id);
            // Uniforms belong to a program, so after a switch the material and light values must
            // be sent again even if they are the same objects.
            bound_material = nullptr;
            lights_bound = false;
            // The camera, fog and brightness go to a program once per view, however often the
            // draws switch back to it.
            if (p.view != view_id) {
                p.view = view_id;
                glUniformMatrix4fv(p.view_proj, 1, GL_FALSE, glm::value_ptr(vp));
                glUniform3fv(p.camera_pos, 1, glm::value_ptr(view.position));
                glUniform4f(p.fog, settings.fog_density, settings.fog_start, settings.fog_end, 0);
                glUniform1f(p.brightness, total_brightness);
                if (lit) {
                    glUniform3fv(p.ambient, 1, glm::value_ptr(ambient));
                    if (d.variant.shadowed_spot)
                        glUniformMatrix4fv(p.shadow_matrix, 1, GL_FALSE, glm::value_ptr(plan.shadow.matrix));
                }
            }
        }
        if (d.material != bound_material) {
            bound_material = d.material;
            const Material& m = *d.material;
            Vec4 color = to_linear(m.get_color("_Color"));
            // Transparent materials carry a second colour that multiplies the first.
            if (transparent) color *= to_linear(m.get_color("_TintColor"));
            glUniform4fv(p.color, 1, glm::value_ptr(color));
            if (d.variant.emission) {
                Vec4 e = to_linear(m.get_color("_EmissionColor"));
                glUniform3fv(p.emission, 1, glm::value_ptr(Vec3(e)));
            }
            // Binds one of the extra maps with its scale and offset, then returns to unit 0. A map
            // flag in the variant stands for a slot the material has, so the slot is used
            // directly.
            auto bind_map = [&](const char* name, int unit, GLint st) {
                const TextureSlot* slot = m.find_texture(name);
                const GLuint id = texture(slot->texture.get());  // an upload binds on unit 0, so before the main texture
                glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
                glBindTexture(GL_TEXTURE_2D, id);
                glActiveTexture(GL_TEXTURE0);
                glUniform4fv(st, 1, glm::value_ptr(Vec4(slot->scale, slot->offset)));
            };
            if (d.variant.normal_map) bind_map("_BumpMap", kBumpUnit, p.bump_st);
            if (d.variant.emission_map) bind_map("_EmissionMap", kEmissionUnit, p.emission_st);
            if (d.variant.specular) {
                // Raw values, not a colour: no sRGB decoding.
                const Color mr = m.get_color("_MetallicRoughness");
                glUniform2f(p.metal_rough, mr.r, mr.g);
            }
            if (d.variant.gloss_map) bind_map("_MetallicGlossMap", kGlossUnit, p.gloss_st);
            if (d.variant.textured) {
                // Handled after the other maps, since uploading one of those would replace the
                // binding on unit 0.
                const TextureSlot* slot = m.find_texture("_MainTex");
                glBindTexture(GL_TEXTURE_2D, texture(slot->texture.get()));
                glUniform4fv(p.tex_st, 1, glm::value_ptr(Vec4(slot->scale, slot->offset)));
            }
            // Additive draws add to what lies behind, so fading them towards the fog colour would
            // add fog on top; fading to black lets them vanish instead.
            bool additive = transparent && m.blend == BlendMode::Additive;
            Vec3 fc = additive ? Vec3(0) : fog_color;
            glUniform3fv(p.fog_color, 1, glm::value_ptr(fc));
            set_cull(m.cull);
            if (transparent) {
                // Alpha gathers as coverage, as the UI's does, so an opaque frame stays opaque
                // under a part-transparent overlay (screenshots and alpha-composited surfaces).
                glBlendFuncSeparate(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                    GL_ONE_MINUS_SRC_ALPHA);
                // A material without a depth test shows through walls. This is set per material,
                // so the end of the view puts the less-than test back.
                glDepthFunc(m.depth_test ? GL_LEQUAL : GL_ALWAYS);
            }
        }
        // Compared apart from the material, because two draws with the same material can have
        // different lights.
        if (lit && (!lights_bound || d.lights != bound_lights)) {
            lights_bound = true;
            bound_lights = d.lights;
            std::array<Vec4, Renderer::kMaxObjectLights> pos{}, dir{}, col{}, extra{};
            int n = 0;
            for (std::uint8_t idx : d.lights) {
                // The list is filled from the front, and the first empty place ends it. Its order
                // must be the one the shader expects by kind.
                if (idx == kNoLight) break;
                const PlannedLight& l = lights[idx];
                float type = l.type == LightType::Directional ? 0.0f : l.type == LightType::Point ? 1.0f : 2.0f;
                const auto k = static_cast<std::size_t>(n++);
                pos[k] = Vec4(l.position, type);
                dir[k] = Vec4(l.direction, l.cos_outer);
                // The inverse squared range saves the shader a division: a range of 10 stores
                // 0.01, and at distance 5 the shader gets 25 * 0.01 = 0.25.
                col[k] = Vec4(l.color, 1.0f / (l.range * l.range));
                // Of these the shader reads x, the inner cone's cosine, and z, the shadow
                // strength, where 0 leaves the light unshadowed.
                extra[k] = Vec4(l.cos_inner, idx == plan.shadow.light ? 1.0f : 0.0f, l.strength, 0);
            }
            if (n > 0) {
                glUniform4fv(p.light_pos, n, glm::value_ptr(pos[0]));
                glUniform4fv(p.light_dir, n, glm::value_ptr(dir[0]));
                glUniform4fv(p.light_color, n, glm::value_ptr(col[0]));
                glUniform4fv(p.light_extra, n, glm::value_ptr(extra[0]));
            }
        }
    };

    // Draws a list in its given order and joins only neighbouring equal calls, which keeps the
    // far-to-near order of transparent draws. `base` is where the list's matrices start in the
    // instance buffer.
    auto draw_run = [&](const std::vector<PlannedDraw>& items, std::size_t base, bool transparent) {
        for (std::size_t i = 0; i < items.size();) {
            std::size_t j = i + 1;
            while (j < items.size() && items[i].same_call(items[j])) ++j;
            const PlannedDraw& d = items[i];
            if (const GpuMesh* g = mesh(*d.mesh, log)) {
                use(d, transparent);
                note_draw_state(d, transparent);
                draw_instances(*g, d.submesh, base + i, j - i);
                ++stats.draw_calls;
                stats.instances += static_cast<int>(j - i);
            }
            i = j;
        }
    };

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    // The depth of the large draws first, so that what they hide is not shaded. Colour then
    // passes where a draw is as near as the nearest so far; drawn in the reverse of the planned
    // order the last to pass at the nearest depth is the first planned, so surfaces that meet at
    // equal depth show as they would drawn once in the planned order with a less-than test.
    // Without a depth pass the colour is drawn so too: each program then meets one depth test,
    // and the driver keeps one compiled form of it instead of two.
    if (depth_pass) {
        glUseProgram(depth_prog_.id);
        // The depth program was bound without `use`, so the next colour draw has to bind its own
        // again.
        current = nullptr;
        glUniformMatrix4fv(depth_prog_.view_proj, 1, GL_FALSE, glm::value_ptr(vp));
        // Colour writes are off; only depth is wanted here, and the mask must be restored before
        // the colour draws.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        const auto& items = plan.depth_order;
        for (std::size_t i = 0; i < items.size();) {
            std::size_t j = i + 1;
            while (j < items.size() && items[i].same_call(items[j])) ++j;
            const PlannedDraw& d = items[i];
            if (const GpuMesh* g = mesh(*d.mesh, log)) {
                // Culling must match the colour pass: a face drawn here but culled there would
                // leave depth that hides what lies behind it without showing anything itself.
                set_cull(d.material->cull);
                // The depth order is the first part of the instance buffer, so no base is added.
                draw_instances(*g, d.submesh, i, j - i);
                ++stats.depth_draws;
            }
            i = j;
        }
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    glDepthFunc(GL_LEQUAL);
    draw_opaque_colour(plan, vx, vy, vw, vh, use, log, stats);
    glDepthFunc(GL_LESS);

    // Drawn after the opaque draws, so sky pixels hidden behind them fail the depth test and are
    // not shaded.
    if (plan.sky) {
        const Material& m = *settings.sky;
        Mat4 rot_view = plan.view_matrix;
        // Drops the camera's translation, so the sky turns with the view but does not move as the
        // camera walks.
        rot_view[3] = Vec4(0, 0, 0, 1);
        Mat4 inv = glm::inverse(plan.projection * rot_view);
        glUseProgram(sky_.id);
        current = nullptr;
        glUniformMatrix4fv(sky_.inv_view_proj, 1, GL_FALSE, glm::value_ptr(inv));
        // A tint of 0.5 grey leaves the sky as it is: 0.5 in linear light is 0.214, times 2^2.2.
        Vec4 tint = to_linear(m.get_color("_Tint")) * 4.5948f;
        glUniform4fv(sky_.tint, 1, glm::value_ptr(tint));
        const TextureSlot* slot = m.find_texture("_MainTex");
        bool has_tex = slot && slot->texture;
        // White is bound when there is no picture, so that the sampler has a complete texture; the
        // flag below makes the shader use its gradient.
        glBindTexture(GL_TEXTURE_2D, texture(has_tex ? slot->texture.get() : nullptr));
        glUniform1i(sky_.has_tex, has_tex ? 1 : 0);
        glUniform1f(sky_.brightness, total_brightness);
        // The sky lies exactly at the cleared far depth, where a less-than test would reject it.
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glBindVertexArray(empty_vao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.draw_calls;
    }

    // Transparent surfaces are tested against the opaque depth but write none, so one does not cut
    // out another behind it.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // The last opaque draw may have used the same material, for which `use` would then skip the
    // tint, the blend function and the depth test that transparent draws need.
    bound_material = nullptr;
    draw_run(plan.transparent, plan.depth_order.size() + colour_order_.size(), true);

    // Leaves blending off, depth writes and the less-than test on, and the scissor off, so that
    // the next view or target copy does not inherit this view's settings.
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
}

}  // namespace

// Takes ownership of the context, which lives as long as the returned object. Setup runs in the
// constructor, so the context has to be current at this call.
std::unique_ptr<Renderer::Gpu> Renderer::Gpu::create(std::unique_ptr<gl::Context> context) {
    return std::make_unique<GpuImpl>(std::move(context));
}

}  // namespace dh
