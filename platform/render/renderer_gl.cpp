#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/render/camera.h"
#include "platform/render/gl_program.h"
#include "platform/render/light.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_gpu.h"
#include "platform/scene/world.h"

namespace dh {

namespace {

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
uniform vec4 u_tex_st;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
void main() {
    mat4 m = mat4(a_m0, a_m1, a_m2, a_m3);
    vec4 w = m * vec4(a_pos, 1.0);
    v_world = w.xyz;
    vec3 c0 = a_m0.xyz, c1 = a_m1.xyz, c2 = a_m2.xyz;
    mat3 cof = mat3(cross(c1, c2), cross(c2, c0), cross(c0, c1));
    v_normal = cof * a_normal * sign(dot(c0, cof[0]));
    v_uv = a_uv * u_tex_st.xy + u_tex_st.zw;
    v_color = a_color;
    gl_Position = u_view_proj * w;
}
)";

const char* kMeshFragment = R"(
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_tex;
uniform vec4 u_color;
uniform vec3 u_camera_pos;
uniform vec4 u_fog;
uniform vec3 u_fog_color;
uniform float u_brightness;
#ifdef LIT
#define N_LIGHTS (N_DIR + N_POINT + N_SPOT + SHADOW_SPOT)
uniform vec3 u_emission;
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
#endif
out vec4 o_color;
void main() {
    vec4 base = texture(u_tex, v_uv) * u_color * v_color;
    vec3 c = base.rgb;
#ifdef LIT
    vec3 n = normalize(v_normal);
    vec3 light = u_ambient;
    vec3 l;
#if N_DIR > 0
    for (int i = 0; i < N_DIR; ++i) light += u_light_color[i].rgb * max(dot(n, -u_light_dir[i].xyz), 0.0);
#endif
#if N_POINT > 0
    for (int i = N_DIR; i < N_DIR + N_POINT; ++i) light += u_light_color[i].rgb * point_light(i, n, l);
#endif
#if N_SPOT > 0
    for (int i = N_DIR + N_POINT; i < N_DIR + N_POINT + N_SPOT; ++i) {
        float a = point_light(i, n, l);
        light += u_light_color[i].rgb * (a * smoothstep(u_light_dir[i].w, u_light_extra[i].x, dot(-l, u_light_dir[i].xyz)));
    }
#endif
#if SHADOW_SPOT
    {
        const int i = N_LIGHTS - 1;
        float a = point_light(i, n, l) * smoothstep(u_light_dir[i].w, u_light_extra[i].x, dot(-l, u_light_dir[i].xyz));
        light += u_light_color[i].rgb * (a * mix(1.0, shadow_at(v_world), u_light_extra[i].z));
    }
#endif
    c = c * light + u_emission;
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

const char* kDepthVertex = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 3) in vec4 a_m0;
layout(location = 4) in vec4 a_m1;
layout(location = 5) in vec4 a_m2;
layout(location = 6) in vec4 a_m3;
uniform mat4 u_view_proj;
void main() { gl_Position = u_view_proj * (mat4(a_m0, a_m1, a_m2, a_m3) * vec4(a_pos, 1.0)); }
)";

const char* kDepthFragment = R"(
void main() {}
)";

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

struct Program {
    GLuint id = 0;
    GLint view_proj = -1, camera_pos = -1, color = -1, emission = -1, tex_st = -1, tex = -1, ambient = -1;
    GLint light_pos = -1, light_dir = -1, light_color = -1, light_extra = -1;
    GLint shadow_map = -1, shadow_matrix = -1, fog = -1, fog_color = -1, brightness = -1;
    GLint inv_view_proj = -1, tint = -1, has_tex = -1, frame = -1;
    std::uint64_t view = 0;  // the view whose per-view uniforms it holds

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
        glUseProgram(id);
        if (tex >= 0) glUniform1i(tex, 0);
        if (shadow_map >= 0) glUniform1i(shadow_map, 1);
        if (frame >= 0) glUniform1i(frame, 0);
    }
};

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    std::uint64_t version = 0;
    std::uint64_t last_frame = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // first index, index count
    bool ok = false;
    bool dynamic = false;
};

struct GpuTexture {
    GLuint id = 0;
    std::uint64_t version = 0;
    std::uint64_t last_frame = 0;
};

struct FrameLight {
    LightType type;
    Vec3 position, direction, color;
    float range, cos_outer, cos_inner, strength, weight;
    bool shadow;
};

struct Candidate {
    const MeshRenderer* renderer;
    const Mesh* mesh;
    GpuMesh* gpu;
    const Mat4* model;
    Vec3 center;
    float radius;
};

struct DrawItem {
    std::uint32_t program;  // mesh program variant, see variant_key()
    int cull;
    const Material* material;
    const GpuMesh* gpu;
    int submesh;
    std::uint32_t lights;  // frame-light indices, one byte each, 0xFF unused
    int order;
    float distance;
    const Mat4* model;
};

using Plane = Vec4;

std::array<Plane, 6> frustum_planes(const Mat4& m) {
    auto row = [&](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    std::array<Plane, 6> p = {row(3) + row(0), row(3) - row(0), row(3) + row(1),
                              row(3) - row(1), row(3) + row(2), row(3) - row(2)};
    for (Plane& q : p) q /= glm::length(Vec3(q));
    return p;
}

bool sphere_outside(const std::array<Plane, 6>& planes, Vec3 c, float r) {
    for (const Plane& p : planes)
        if (glm::dot(Vec3(p), c) + p.w < -r) return true;
    return false;
}

float luminance(Vec3 c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

/// A mesh program variant: lit or not, how many lights of each kind (directional, point, spot,
/// shadowing spot) and the fog mode. Each variant is compiled with constant loops and no
/// branches on uniforms, which the software rasterizer would run on both sides.
std::uint32_t variant_key(bool lit, std::array<int, 4> counts, int fog) {
    return (lit ? 1u : 0u) | static_cast<std::uint32_t>(counts[0]) << 1 | static_cast<std::uint32_t>(counts[1]) << 4 |
           static_cast<std::uint32_t>(counts[2]) << 7 | static_cast<std::uint32_t>(counts[3]) << 10 |
           static_cast<std::uint32_t>(fog) << 11;
}

/// Shadow map sizes: the small one for frames up to 480 pixels high.
constexpr int kShadowSizeSmall = 512;
constexpr int kShadowSizeLarge = 1024;
constexpr int kMaxFrameLights = 64;
constexpr GLuint kInstanceStride = sizeof(Mat4);

class GpuImpl final : public Renderer::Gpu {
public:
    explicit GpuImpl(std::unique_ptr<gl::Context> c) : ctx_(std::move(c)) {
        depth_prog_.build(kDepthVertex, kDepthFragment, "shadow depth");
        sky_.build(kFullscreenVertex, kSkyFragment, "sky");
        present_.build(kFullscreenVertex, kPresentFragment, "present");

        glGenVertexArrays(1, &empty_vao_);
        glGenBuffers(1, &instances_);
        white_ = gl::make_white_texture();

        make_shadow_map(kShadowSizeSmall);
        glFrontFace(GL_CW);
    }

    void make_shadow_map(int size) {
        if (shadow_tex_) glDeleteTextures(1, &shadow_tex_);
        if (shadow_fbo_) glDeleteFramebuffers(1, &shadow_fbo_);
        shadow_size_ = size;
        shadow_frame_ = 0;
        glGenTextures(1, &shadow_tex_);
        glBindTexture(GL_TEXTURE_2D, shadow_tex_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &shadow_fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_tex_, 0);
        GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw std::runtime_error("the shadow map framebuffer is incomplete");
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    ~GpuImpl() override {
        SDL_GL_MakeCurrent(ctx_->window, ctx_->context);
        for (auto& [id, m] : meshes_) release(m);
        for (auto& [id, t] : textures_) glDeleteTextures(1, &t.id);
        for (auto& [key, p] : programs_) glDeleteProgram(p.id);
        for (Program* p : {&depth_prog_, &sky_, &present_}) glDeleteProgram(p->id);
        glDeleteVertexArrays(1, &empty_vao_);
        glDeleteBuffers(1, &instances_);
        glDeleteTextures(1, &white_);
        glDeleteTextures(1, &shadow_tex_);
        glDeleteFramebuffers(1, &shadow_fbo_);
        release_target();
    }

    gl::Context& context() override { return *ctx_; }

    void make_current() {
        if (SDL_GL_GetCurrentContext() != ctx_->context) SDL_GL_MakeCurrent(ctx_->window, ctx_->context);
    }

    void begin_frame(int width, int height) override {
        make_current();
        ++frame_;
        if (width != target_w_ || height != target_h_) {
            make_target(width, height);
            int shadow = height <= 480 ? kShadowSizeSmall : kShadowSizeLarge;
            if (shadow != shadow_size_) make_shadow_map(shadow);
        }
        bind_target();
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (frame_ % 300 == 0) purge();
    }

    void draw_view(const Renderer& r, const RenderView& view, const RenderSettings& settings, float brightness,
                   FrameStats& stats) override;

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

    Image read_frame() override {
        Image img;
        if (!fbo_) return img;
        make_current();
        img.width = target_w_;
        img.height = target_h_;
        img.rgba.resize(static_cast<std::size_t>(target_w_) * target_h_ * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<std::uint8_t> raw(img.rgba.size());
        glReadPixels(0, 0, target_w_, target_h_, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        const std::size_t row = static_cast<std::size_t>(target_w_) * 4;
        for (int y = 0; y < target_h_; ++y)
            std::memcpy(&img.rgba[static_cast<std::size_t>(y) * row],
                        &raw[static_cast<std::size_t>(target_h_ - 1 - y) * row], row);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        return img;
    }

    void present(bool finish) override {
        if (!ctx_->visible) {
            if (finish) glFinish();
            return;
        }
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(ctx_->window, &w, &h);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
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
    void bind_target() {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        if (!ctx_->gles) glEnable(GL_FRAMEBUFFER_SRGB);
    }

    void make_target(int w, int h) {
        release_target();
        target_w_ = w;
        target_h_ = h;
        glGenTextures(1, &color_);
        glBindTexture(GL_TEXTURE_2D, color_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw std::runtime_error("the frame target " + std::to_string(w) + "x" + std::to_string(h) + " is incomplete");
    }

    void release_target() {
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (color_) glDeleteTextures(1, &color_);
        if (depth_) glDeleteRenderbuffers(1, &depth_);
        fbo_ = color_ = depth_ = 0;
        target_w_ = target_h_ = 0;
    }

    static void release(GpuMesh& m) {
        if (m.vao) glDeleteVertexArrays(1, &m.vao);
        if (m.vbo) glDeleteBuffers(1, &m.vbo);
        if (m.ibo) glDeleteBuffers(1, &m.ibo);
        m.vao = m.vbo = m.ibo = 0;
    }

    void purge() {
        for (auto it = meshes_.begin(); it != meshes_.end();)
            if (frame_ - it->second.last_frame > 600) {
                release(it->second);
                it = meshes_.erase(it);
            } else {
                ++it;
            }
        for (auto it = textures_.begin(); it != textures_.end();)
            if (frame_ - it->second.last_frame > 600) {
                glDeleteTextures(1, &it->second.id);
                it = textures_.erase(it);
            } else {
                ++it;
            }
    }

    GpuMesh* mesh(const Mesh& m, Log& log);
    GLuint texture(const Texture* t);
    void draw_shadow_map(const FrameLight& light, const std::vector<Candidate>& cands, Mat4& shadow_matrix,
                         FrameStats& stats);

    std::unique_ptr<gl::Context> ctx_;
    Program& mesh_program(std::uint32_t key);

    std::unordered_map<std::uint32_t, Program> programs_;  // mesh programs by variant
    std::uint64_t view_count_ = 0;
    Program depth_prog_, sky_, present_;
    GLuint empty_vao_ = 0, instances_ = 0, white_ = 0;
    GLuint shadow_tex_ = 0, shadow_fbo_ = 0;
    int shadow_size_ = 0;
    std::uint64_t shadow_frame_ = 0;  // the frame whose shadow map the texture holds
    Mat4 shadow_vp_{0};
    int shadow_casters_ = 0;
    GLuint fbo_ = 0, color_ = 0, depth_ = 0;
    int target_w_ = 0, target_h_ = 0;
    std::uint64_t frame_ = 0;
    std::unordered_map<std::uint64_t, GpuMesh> meshes_;
    std::unordered_map<std::uint64_t, GpuTexture> textures_;
    std::vector<Candidate> candidates_;
    std::vector<DrawItem> opaque_, transparent_;
    std::vector<Mat4> instance_data_;
};

Program& GpuImpl::mesh_program(std::uint32_t key) {
    auto it = programs_.find(key);
    if (it != programs_.end()) return it->second;
    std::string defines = "#define FOG " + std::to_string((key >> 11) & 3u) + "\n";
    if (key & 1u)
        defines += "#define LIT 1\n#define N_DIR " + std::to_string((key >> 1) & 7u) + "\n#define N_POINT " +
                   std::to_string((key >> 4) & 7u) + "\n#define N_SPOT " + std::to_string((key >> 7) & 7u) +
                   "\n#define SHADOW_SPOT " + std::to_string((key >> 10) & 1u) + "\n";
    Program& p = programs_[key];
    p.build(kMeshVertex, kMeshFragment, (key & 1u) ? "lit" : "unlit", defines);
    return p;
}

GpuMesh* GpuImpl::mesh(const Mesh& m, Log& log) {
    GpuMesh& g = meshes_[m.uid()];
    g.last_frame = frame_;
    if (g.version == m.version()) return g.ok ? &g : nullptr;
    bool reupload = g.version != 0;
    g.version = m.version();
    g.ok = false;
    const auto& v = m.vertices();
    if (v.empty()) return nullptr;
    const bool has_n = m.normals().size() == v.size(), has_uv = m.uvs().size() == v.size();
    const bool has_t = m.tangents().size() == v.size(), has_c = m.colors().size() == v.size();
    if ((!m.normals().empty() && !has_n) || (!m.uvs().empty() && !has_uv) || (!m.tangents().empty() && !has_t) ||
        (!m.colors().empty() && !has_c)) {
        log.error("mesh \"" + m.name() + "\": " + std::to_string(m.normals().size()) + " normals, " +
                  std::to_string(m.uvs().size()) + " texture coordinates, " + std::to_string(m.tangents().size()) +
                  " tangents and " + std::to_string(m.colors().size()) + " colours for " + std::to_string(v.size()) +
                  " vertices; not drawn");
        return nullptr;
    }
    // Vertex layout: position 3, normal 3, uv 2, tangent 4, colour 4 floats.
    constexpr std::size_t kFloats = 16;
    std::vector<float> data(v.size() * kFloats);
    for (std::size_t i = 0; i < v.size(); ++i) {
        float* d = &data[i * kFloats];
        d[0] = v[i].x, d[1] = v[i].y, d[2] = v[i].z;
        Vec3 n = has_n ? m.normals()[i] : Vec3(0, 1, 0);
        d[3] = n.x, d[4] = n.y, d[5] = n.z;
        Vec2 t = has_uv ? m.uvs()[i] : Vec2(0);
        d[6] = t.x, d[7] = t.y;
        Vec4 tan = has_t ? m.tangents()[i] : Vec4(1, 0, 0, 1);
        d[8] = tan.x, d[9] = tan.y, d[10] = tan.z, d[11] = tan.w;
        Vec4 c = has_c ? m.colors()[i] : Vec4(1);
        d[12] = c.x, d[13] = c.y, d[14] = c.z, d[15] = c.w;
    }
    std::vector<std::uint32_t> indices;
    g.ranges.clear();
    for (std::size_t s = 0; s < m.submesh_count(); ++s) {
        const auto& tris = m.triangles(s);
        std::uint32_t first = static_cast<std::uint32_t>(indices.size());
        for (std::int32_t i : tris) {
            if (i < 0 || static_cast<std::size_t>(i) >= v.size()) {
                log.error("mesh \"" + m.name() + "\": triangle index " + std::to_string(i) + " is out of range (" +
                          std::to_string(v.size()) + " vertices); not drawn");
                return nullptr;
            }
            indices.push_back(static_cast<std::uint32_t>(i));
        }
        g.ranges.emplace_back(first, static_cast<std::uint32_t>(tris.size()));
    }
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        constexpr GLsizei stride = kFloats * sizeof(float);
        const GLuint sizes[] = {3, 3, 2, 0, 0, 0, 0, 4, 4};  // 3 to 6: the instance matrix
        std::size_t offset = 0;
        for (GLuint a = 0; a < 9; ++a) {
            if (!sizes[a]) continue;
            glEnableVertexAttribArray(a);
            glVertexAttribPointer(a, static_cast<GLint>(sizes[a]), GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offset));
            offset += sizes[a] * sizeof(float);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        for (GLuint a = 3; a < 7; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
    } else {
        glBindVertexArray(g.vao);
    }
    // A mesh that changes after its first upload is written again every time: keep it dynamic.
    g.dynamic = g.dynamic || reupload;
    GLenum usage = g.dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), usage);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(), usage);
    glBindVertexArray(0);
    g.ok = true;
    return &g;
}

GLuint GpuImpl::texture(const Texture* t) {
    if (!t || t->width() == 0) return white_;
    GpuTexture& g = textures_[t->uid()];
    g.last_frame = frame_;
    if (g.version == t->version() && g.id) return g.id;
    g.version = t->version();
    if (!g.id) glGenTextures(1, &g.id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, g.id);
    // Texture coordinate (0, 0) is the image's bottom left.
    gl::upload_texture(*t, true);
    return g.id;
}

void GpuImpl::draw_shadow_map(const FrameLight& light, const std::vector<Candidate>& cands, Mat4& shadow_matrix,
                              FrameStats& stats) {
    Quat rot = look_rotation(light.direction, std::fabs(light.direction.y) > 0.99f ? kForward : kUp);
    float near = std::max(0.05f, light.range * 0.01f);
    float fov = std::clamp(glm::degrees(2.0f * std::acos(std::clamp(light.cos_outer, -1.0f, 1.0f))) + 2.0f, 1.0f, 170.0f);
    Mat4 vp = gl_projection(fov, 1.0f, near, light.range, Vec2(0)) * gl_view_matrix(light.position, rot);
    Mat4 bias = glm::translate(Mat4(1), Vec3(0.5f)) * glm::scale(Mat4(1), Vec3(0.5f));
    shadow_matrix = bias * vp;
    // Every view of a frame (both eyes of the stereo view) sees the same shadow map: draw it once.
    if (shadow_frame_ == frame_ && shadow_vp_ == vp) {
        stats.shadow_casters = shadow_casters_;
        return;
    }
    shadow_frame_ = frame_;
    shadow_vp_ = vp;
    ++stats.shadow_maps;
    auto planes = frustum_planes(vp);

    instance_data_.clear();
    std::vector<std::pair<const GpuMesh*, std::size_t>> casters;
    for (const Candidate& c : cands) {
        if (!c.renderer->cast_shadows || sphere_outside(planes, c.center, c.radius)) continue;
        casters.emplace_back(c.gpu, instance_data_.size());
        instance_data_.push_back(*c.model);
    }
    std::stable_sort(casters.begin(), casters.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<Mat4> sorted(instance_data_.size());
    for (std::size_t i = 0; i < casters.size(); ++i) sorted[i] = instance_data_[casters[i].second];

    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
    glViewport(0, 0, shadow_size_, shadow_size_);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    stats.shadow_casters = shadow_casters_ = static_cast<int>(casters.size());
    if (!casters.empty()) {
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(2.0f, 4.0f);
        glUseProgram(depth_prog_.id);
        glUniformMatrix4fv(depth_prog_.view_proj, 1, GL_FALSE, glm::value_ptr(vp));
        glBindBuffer(GL_ARRAY_BUFFER, instances_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sorted.size() * sizeof(Mat4)), sorted.data(), GL_STREAM_DRAW);
        for (std::size_t i = 0; i < casters.size();) {
            std::size_t j = i;
            while (j < casters.size() && casters[j].first == casters[i].first) ++j;
            const GpuMesh* g = casters[i].first;
            glBindVertexArray(g->vao);
            for (GLuint a = 0; a < 4; ++a)
                glVertexAttribPointer(3 + a, 4, GL_FLOAT, GL_FALSE, kInstanceStride,
                                      reinterpret_cast<void*>(i * kInstanceStride + a * 16));
            for (const auto& [first, count] : g->ranges)
                if (count)
                    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                                            reinterpret_cast<void*>(static_cast<std::size_t>(first) * 4),
                                            static_cast<GLsizei>(j - i));
            ++stats.draw_calls;
            i = j;
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
}

void GpuImpl::draw_view(const Renderer& r, const RenderView& view, const RenderSettings& settings, float brightness,
                        FrameStats& stats) {
    const int vw = view.width > 0 ? view.width : target_w_;
    const int vh = view.height > 0 ? view.height : target_h_;
    const float aspect = view.aspect > 0 ? view.aspect : static_cast<float>(vw) / static_cast<float>(std::max(vh, 1));
    const Mat4 view_m = gl_view_matrix(view.position, view.rotation);
    const Mat4 proj = gl_projection(view.fov, aspect, view.near, view.far, view.lens_shift);
    const Mat4 vp = proj * view_m;
    const auto planes = frustum_planes(vp);

    // Lights of this view: directional ones first, brightest first.
    std::vector<FrameLight> lights;
    for (const Light* l : r.lights()) {
        if (static_cast<int>(lights.size()) == kMaxFrameLights) break;
        Vec4 lin = to_linear(l->color);
        FrameLight f{};
        f.type = l->type;
        f.color = Vec3(lin) * l->intensity;
        f.weight = luminance(f.color);
        if (f.weight <= 0) continue;
        const Placement& p = l->object().placement();
        f.position = p.position();
        f.direction = glm::normalize(p.forward());
        f.range = std::max(l->range, 1e-3f);
        float half = glm::radians(std::clamp(l->spot_angle, 0.1f, 179.0f) * 0.5f);
        f.cos_outer = std::cos(half);
        f.cos_inner = std::cos(half * 0.8f);
        f.shadow = l->type == LightType::Spot && l->shadows && l->shadow_strength > 0;
        f.strength = std::clamp(l->shadow_strength, 0.0f, 1.0f);
        if (f.type != LightType::Directional && sphere_outside(planes, f.position, f.range)) continue;
        lights.push_back(f);
    }
    std::stable_sort(lights.begin(), lights.end(), [](const FrameLight& a, const FrameLight& b) {
        bool da = a.type == LightType::Directional, db = b.type == LightType::Directional;
        if (da != db) return da;
        return da && a.weight > b.weight;
    });
    int shadow_light = -1;
    float best = 1e30f;
    for (std::size_t i = 0; i < lights.size(); ++i)
        if (lights[i].shadow) {
            float d = glm::length(lights[i].position - view.position);
            if (d < best) best = d, shadow_light = static_cast<int>(i);
        }

    // Everything that could draw, with world bounds.
    candidates_.clear();
    for (const MeshRenderer* mr : r.renderers()) {
        if (mr->materials.empty()) continue;
        const MeshFilter* mf = mr->object().get<MeshFilter>().get();
        if (!mf || !mf->mesh) continue;
        GpuMesh* g = mesh(*mf->mesh, mr->world().log());
        if (!g) continue;
        const Mat4& model = mr->object().placement().world_matrix();
        const Bounds& b = mf->mesh->bounds();
        Vec3 center = Vec3(model * Vec4(b.center(), 1));
        float scale = std::max({glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), glm::length(Vec3(model[2]))});
        candidates_.push_back({mr, mf->mesh.get(), g, &model, center, glm::length(b.extents()) * scale});
    }

    Mat4 shadow_matrix(1);
    if (shadow_light >= 0) draw_shadow_map(lights[static_cast<std::size_t>(shadow_light)], candidates_, shadow_matrix, stats);

    // Draw items of the visible renderers, one per material slot.
    const int fog_mode = settings.fog ? (settings.fog_mode == FogMode::Linear ? 1 : 2) : 0;
    opaque_.clear();
    transparent_.clear();
    for (const Candidate& c : candidates_) {
        if (sphere_outside(planes, c.center, c.radius)) {
            ++stats.culled;
            continue;
        }
        float distance = glm::length(c.center - view.position);
        std::uint32_t light_key = 0xFFFFFFFFu;
        std::array<int, 4> light_counts{};
        bool lights_chosen = false;
        for (std::size_t slot = 0; slot < c.renderer->materials.size(); ++slot) {
            const Material* m = c.renderer->materials[slot].get();
            if (!m) continue;
            int submesh = static_cast<int>(std::min(slot, c.mesh->submesh_count() - 1));
            bool lit = m->kind() == MaterialKind::Lit;
            if (lit && !lights_chosen) {
                lights_chosen = true;
                std::array<std::pair<float, int>, Renderer::kMaxObjectLights> pick;
                int n = 0;
                for (std::size_t i = 0; i < lights.size(); ++i) {
                    const FrameLight& l = lights[i];
                    float score;
                    if (l.type == LightType::Directional) {
                        score = 1e9f + l.weight;
                    } else {
                        float d = glm::length(l.position - c.center);
                        if (d > l.range + c.radius) continue;
                        float rr = std::max(d - c.radius, 0.0f) / l.range;
                        score = l.weight / (1.0f + 25.0f * rr * rr);
                    }
                    if (n < Renderer::kMaxObjectLights) {
                        pick[static_cast<std::size_t>(n++)] = {score, static_cast<int>(i)};
                    } else {
                        auto low = std::min_element(pick.begin(), pick.end());
                        if (score > low->first) *low = {score, static_cast<int>(i)};
                    }
                }
                // Ordered as the shader takes them: directional, point, spot, the shadowing spot;
                // by index within a kind, so that equal sets give equal keys.
                auto rank = [&](int i) {
                    const FrameLight& l = lights[static_cast<std::size_t>(i)];
                    int r = l.type == LightType::Directional ? 0 : l.type == LightType::Point ? 1 : i == shadow_light ? 3 : 2;
                    return r * 256 + i;
                };
                for (int a = 1; a < n; ++a)
                    for (int b = a; b > 0 && rank(pick[static_cast<std::size_t>(b)].second) < rank(pick[static_cast<std::size_t>(b - 1)].second); --b)
                        std::swap(pick[static_cast<std::size_t>(b)], pick[static_cast<std::size_t>(b - 1)]);
                light_key = 0xFFFFFFFFu;
                light_counts = {};
                for (int k = 0; k < n; ++k) {
                    int idx = pick[static_cast<std::size_t>(k)].second;
                    light_key &= ~(0xFFu << (8 * k));
                    light_key |= static_cast<std::uint32_t>(idx) << (8 * k);
                    ++light_counts[static_cast<std::size_t>(rank(idx) / 256)];
                }
            }
            int fog = m->fog ? fog_mode : 0;
            std::uint32_t program = lit ? variant_key(true, light_counts, fog) : variant_key(false, {}, fog);
            DrawItem item{program, static_cast<int>(m->cull), m, c.gpu, submesh, lit ? light_key : 0xFFFFFFFFu,
                          m->order, distance, c.model};
            if (m->kind() == MaterialKind::Transparent) transparent_.push_back(item);
            else opaque_.push_back(item);
        }
    }
    std::sort(opaque_.begin(), opaque_.end(), [](const DrawItem& a, const DrawItem& b) {
        // By state, then near to far inside each instanced draw, so that hidden pixels fail early.
        return std::tie(a.program, a.cull, a.material, a.gpu, a.submesh, a.lights, a.distance) <
               std::tie(b.program, b.cull, b.material, b.gpu, b.submesh, b.lights, b.distance);
    });
    std::stable_sort(transparent_.begin(), transparent_.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.order != b.order) return a.order < b.order;
        return a.distance > b.distance;
    });

    instance_data_.clear();
    instance_data_.reserve(opaque_.size() + transparent_.size());
    for (const DrawItem& d : opaque_) instance_data_.push_back(*d.model);
    for (const DrawItem& d : transparent_) instance_data_.push_back(*d.model);
    glBindBuffer(GL_ARRAY_BUFFER, instances_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_data_.size() * sizeof(Mat4)), instance_data_.data(),
                 GL_STREAM_DRAW);

    // Clear the viewport.
    bind_target();
    glViewport(view.x, view.y, vw, vh);
    glScissor(view.x, view.y, vw, vh);
    glEnable(GL_SCISSOR_TEST);
    const bool sky = view.clear_sky && settings.sky;
    Vec4 bg = sky ? Vec4(0, 0, 0, 1) : to_linear(view.background);
    glClearColor(bg.r, bg.g, bg.b, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const Vec3 fog_color = Vec3(to_linear(settings.fog_color));
    const float total_brightness = settings.brightness * brightness;
    const Vec3 ambient = Vec3(to_linear(settings.ambient));

    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadow_tex_);
    glActiveTexture(GL_TEXTURE0);

    const Program* current = nullptr;
    const std::uint64_t view_id = ++view_count_;
    const Material* bound_material = nullptr;
    std::uint32_t bound_lights = 0;
    bool lights_bound = false;

    auto use = [&](const DrawItem& d, bool transparent) {
        Program& p = mesh_program(d.program);
        const bool lit = (d.program & 1u) != 0;
        if (&p != current) {
            current = &p;
            glUseProgram(p.id);
            bound_material = nullptr;
            lights_bound = false;
            if (p.view != view_id) {
                p.view = view_id;
                glUniformMatrix4fv(p.view_proj, 1, GL_FALSE, glm::value_ptr(vp));
                glUniform3fv(p.camera_pos, 1, glm::value_ptr(view.position));
                glUniform4f(p.fog, settings.fog_density, settings.fog_start, settings.fog_end, 0);
                glUniform1f(p.brightness, total_brightness);
                if (lit) {
                    glUniform3fv(p.ambient, 1, glm::value_ptr(ambient));
                    glUniformMatrix4fv(p.shadow_matrix, 1, GL_FALSE, glm::value_ptr(shadow_matrix));
                }
            }
        }
        if (d.material != bound_material) {
            bound_material = d.material;
            const Material& m = *d.material;
            Vec4 color = to_linear(m.get_color("_Color"));
            if (transparent) color *= to_linear(m.get_color("_TintColor"));
            glUniform4fv(p.color, 1, glm::value_ptr(color));
            if (lit) {
                Vec4 e = m.has_color("_EmissionColor") ? to_linear(m.get_color("_EmissionColor")) : Vec4(0);
                glUniform3fv(p.emission, 1, glm::value_ptr(Vec3(e)));
            }
            const TextureSlot* slot = m.find_texture("_MainTex");
            glBindTexture(GL_TEXTURE_2D, texture(slot ? slot->texture.get() : nullptr));
            Vec4 st = slot ? Vec4(slot->scale, slot->offset) : Vec4(1, 1, 0, 0);
            glUniform4fv(p.tex_st, 1, glm::value_ptr(st));
            bool additive = transparent && m.blend == BlendMode::Additive;
            Vec3 fc = additive ? Vec3(0) : fog_color;
            glUniform3fv(p.fog_color, 1, glm::value_ptr(fc));
            if (m.cull == CullMode::Off) {
                glDisable(GL_CULL_FACE);
            } else {
                glEnable(GL_CULL_FACE);
                glCullFace(m.cull == CullMode::Back ? GL_BACK : GL_FRONT);
            }
            if (transparent) {
                glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
                glDepthFunc(m.depth_test ? GL_LEQUAL : GL_ALWAYS);
            }
        }
        if (lit && (!lights_bound || d.lights != bound_lights)) {
            lights_bound = true;
            bound_lights = d.lights;
            std::array<Vec4, Renderer::kMaxObjectLights> pos{}, dir{}, col{}, extra{};
            int n = 0;
            for (int k = 0; k < Renderer::kMaxObjectLights; ++k) {
                std::uint32_t idx = (d.lights >> (8 * k)) & 0xFFu;
                if (idx == 0xFFu) break;
                const FrameLight& l = lights[idx];
                float type = l.type == LightType::Directional ? 0.0f : l.type == LightType::Point ? 1.0f : 2.0f;
                pos[static_cast<std::size_t>(n)] = Vec4(l.position, type);
                dir[static_cast<std::size_t>(n)] = Vec4(l.direction, l.cos_outer);
                col[static_cast<std::size_t>(n)] = Vec4(l.color, 1.0f / (l.range * l.range));
                bool shadowed = static_cast<int>(idx) == shadow_light;
                extra[static_cast<std::size_t>(n)] = Vec4(l.cos_inner, shadowed ? 1.0f : 0.0f, l.strength, 0);
                ++n;
            }
            if (n > 0) {
                glUniform4fv(p.light_pos, n, glm::value_ptr(pos[0]));
                glUniform4fv(p.light_dir, n, glm::value_ptr(dir[0]));
                glUniform4fv(p.light_color, n, glm::value_ptr(col[0]));
                glUniform4fv(p.light_extra, n, glm::value_ptr(extra[0]));
            }
        }
    };

    auto same = [](const DrawItem& a, const DrawItem& b) {
        return a.program == b.program && a.material == b.material && a.gpu == b.gpu && a.submesh == b.submesh &&
               a.lights == b.lights;
    };
    auto draw_run = [&](const std::vector<DrawItem>& items, std::size_t base, bool transparent) {
        for (std::size_t i = 0; i < items.size();) {
            std::size_t j = i + 1;
            while (j < items.size() && same(items[i], items[j])) ++j;
            const DrawItem& d = items[i];
            use(d, transparent);
            glBindVertexArray(d.gpu->vao);
            glBindBuffer(GL_ARRAY_BUFFER, instances_);
            for (GLuint a = 0; a < 4; ++a)
                glVertexAttribPointer(3 + a, 4, GL_FLOAT, GL_FALSE, kInstanceStride,
                                      reinterpret_cast<void*>((base + i) * kInstanceStride + a * 16));
            const auto& [first, count] = d.gpu->ranges[static_cast<std::size_t>(d.submesh)];
            if (count)
                glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                                        reinterpret_cast<void*>(static_cast<std::size_t>(first) * 4),
                                        static_cast<GLsizei>(j - i));
            ++stats.draw_calls;
            stats.instances += static_cast<int>(j - i);
            i = j;
        }
    };

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    draw_run(opaque_, 0, false);

    if (sky) {
        const Material& m = *settings.sky;
        Mat4 rot_view = view_m;
        rot_view[3] = Vec4(0, 0, 0, 1);
        Mat4 inv = glm::inverse(proj * rot_view);
        glUseProgram(sky_.id);
        current = nullptr;
        glUniformMatrix4fv(sky_.inv_view_proj, 1, GL_FALSE, glm::value_ptr(inv));
        // A tint of 0.5 grey leaves the sky as it is: 0.5 in linear light is 0.214, times 2^2.2.
        Vec4 tint = to_linear(m.get_color("_Tint")) * 4.5948f;
        glUniform4fv(sky_.tint, 1, glm::value_ptr(tint));
        const TextureSlot* slot = m.find_texture("_MainTex");
        bool has_tex = slot && slot->texture;
        glBindTexture(GL_TEXTURE_2D, texture(has_tex ? slot->texture.get() : nullptr));
        glUniform1i(sky_.has_tex, has_tex ? 1 : 0);
        glUniform1f(sky_.brightness, total_brightness);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glBindVertexArray(empty_vao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.draw_calls;
    }

    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    bound_material = nullptr;
    draw_run(transparent_, opaque_.size(), true);

    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
}

}  // namespace

std::unique_ptr<Renderer::Gpu> Renderer::Gpu::create(std::unique_ptr<gl::Context> context) {
    return std::make_unique<GpuImpl>(std::move(context));
}

}  // namespace dh
