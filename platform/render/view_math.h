#pragma once
// The one place where engine coordinates (y up, forward +z) become GL's (forward -z), and the
// view-volume tests built on it. No GL: frame planning and tests use it headless.

#include <array>

#include "platform/base/math.h"

namespace dh {

struct RenderView;

/// GL view matrix of an eye at `position` with orientation `rotation` in engine coordinates: the
/// inverse eye pose, then a flip of z.
Mat4 gl_view_matrix(Vec3 position, Quat rotation);
/// GL projection with the centre shifted by `shift` (in half-viewport units, off-axis eyes).
Mat4 gl_projection(float fov_degrees, float aspect, float near, float far, Vec2 shift = Vec2(0));
/// Projection times view of a render view drawn into a viewport of `aspect` (width over height).
Mat4 gl_view_projection(const RenderView& view, float aspect);

/// The six planes (normal towards the inside, unit length) of the volume a view-projection shows.
using FrustumPlanes = std::array<Vec4, 6>;
FrustumPlanes frustum_planes(const Mat4& view_projection);
/// True when the sphere lies wholly outside one of the planes.
bool sphere_outside(const FrustumPlanes& planes, Vec3 centre, float radius);

}  // namespace dh
