/*
 * Builds the view and projection matrices for GL and culls spheres against the planes taken from a
 * combined matrix. Planes and spheres must be in the space that matrix maps from.
 */
#include "platform/render/view_math.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/renderer.h"

namespace dh {

Mat4 gl_view_matrix(Vec3 position, Quat rotation) {
    const Mat4 eye_to_world = glm::translate(Mat4(1), position) * glm::mat4_cast(rotation);
    // The z flip puts a point 5 units ahead on +z at -5, where GL looks.
    return glm::scale(Mat4(1), Vec3(1, 1, -1)) * glm::inverse(eye_to_world);
}

Mat4 gl_projection(float fov_degrees, float aspect, float near, float far, Vec2 shift) {
    Mat4 p = glm::perspective(glm::radians(fov_degrees), aspect, near, far);
    // Clip w is -z, so after the divide this moves the image by +shift at any depth.
    p[2][0] -= shift.x;
    p[2][1] -= shift.y;
    return p;
}

Mat4 gl_view_projection(const RenderView& view, float aspect) {
    return gl_projection(view.fov, aspect, view.near, view.far, view.lens_shift) *
           gl_view_matrix(view.position, view.rotation);
}

FrustumPlanes frustum_planes(const Mat4& m) {
    auto row = [&](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    FrustumPlanes p = {row(3) + row(0), row(3) - row(0), row(3) + row(1),
                       row(3) - row(1), row(3) + row(2), row(3) - row(2)};
    // Unit normals make plane distances comparable with a radius.
    for (Vec4& q : p) q /= glm::length(Vec3(q));
    return p;
}

bool sphere_outside(const FrustumPlanes& planes, Vec3 c, float r) {
    for (const Vec4& p : planes)
        if (glm::dot(Vec3(p), c) + p.w < -r) return true;
    return false;
}

}  // namespace dh
