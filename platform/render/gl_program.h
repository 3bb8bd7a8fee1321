#pragma once
// Internal to the render module (and its ui/, vr/ folders): what every GL pass shares. Shader
// programs built from one source for OpenGL 3.3 core and ES 3.0, texture uploads, and the one
// place where engine coordinates (y up, forward +z) become GL's (forward -z).
// Includes GL; public headers must not include this one.

#include <string>

#include <epoxy/gl.h>

#include "platform/base/math.h"

namespace dh {

class Texture;
struct RenderView;

namespace gl {

/// Compiles a vertex and a fragment shader, each with the current context's shader head and
/// `defines` in front, and links them. Throws std::runtime_error naming `what` with GL's log.
GLuint build_program(const char* vertex, const char* fragment, const std::string& what, const std::string& defines = "");

/// Uploads a texture's pixels into the bound GL_TEXTURE_2D with its filter, wrap and mipmaps.
/// `bottom_row_first` puts the image's bottom row at texture coordinate v = 0 (meshes);
/// otherwise its top row (screen images).
void upload_texture(const Texture& texture, bool bottom_row_first);

/// A 1 x 1 opaque white texture, for draws without a texture.
GLuint make_white_texture();

}  // namespace gl

/// GL view matrix of an eye at `position` with orientation `rotation` in engine coordinates: the
/// inverse eye pose, then a flip of z.
Mat4 gl_view_matrix(Vec3 position, Quat rotation);
/// GL projection with the centre shifted by `shift` (in half-viewport units, off-axis eyes).
Mat4 gl_projection(float fov_degrees, float aspect, float near, float far, Vec2 shift = Vec2(0));
/// Projection times view of a render view drawn into a viewport of `aspect` (width over height).
Mat4 gl_view_projection(const RenderView& view, float aspect);

}  // namespace dh
