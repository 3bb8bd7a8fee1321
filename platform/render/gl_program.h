#pragma once
// Internal to the render module (and its ui/, vr/ folders): what every GL pass shares. Shader
// programs built from one source for OpenGL 3.3 core and ES 3.0, texture uploads; the view and
// projection matrices come from view_math.h.
// Includes GL; public headers must not include this one.

#include <cstdint>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "platform/base/math.h"
#include "platform/render/view_math.h"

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
/// The next smaller mipmap level of RGBA8 texels: each the mean of the 2 x 2 texels above it
/// (in linear light when `srgb`; an odd last row or column joins its neighbour's mean).
std::vector<std::uint8_t> next_mip_level(const std::vector<std::uint8_t>& above, int width, int height, bool srgb);

/// A 1 x 1 opaque white texture, for draws without a texture.
GLuint make_white_texture();

}  // namespace gl

}  // namespace dh
