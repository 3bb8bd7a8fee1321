#pragma once
// The camera component: a perspective view from its object's placement (looking along the
// local forward axis). The main camera is the active object tagged "MainCamera".

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/fields.h"

namespace dh {

/// What a camera fills the frame with before drawing.
enum class CameraClear { Sky, Color };

template <>
struct EnumNames<CameraClear> {
    static constexpr std::pair<CameraClear, const char*> names[] = {{CameraClear::Sky, "sky"},
                                                                    {CameraClear::Color, "color"}};
};

class Camera : public Component {
public:
    /// Vertical field of view in degrees.
    float fov = 60;
    /// Width over height; 0 takes the screen's.
    float aspect = 0;
    float near = 0.3f;
    float far = 1000;
    /// Sky: the environment's sky material when it has one, else `background`.
    CameraClear clear = CameraClear::Sky;
    Color background{0.19f, 0.30f, 0.47f, 1};

    static constexpr auto fields = std::tuple{field("fov", &Camera::fov), field("aspect", &Camera::aspect),
                                              field("near", &Camera::near), field("far", &Camera::far),
                                              field("clear", &Camera::clear), field("background", &Camera::background)};

    /// The aspect ratio in use: `aspect`, or the screen's width over height when it is 0.
    float aspect_ratio() const;
    /// The ray from the camera through a viewport point ((0, 0) bottom left, (1, 1) top right),
    /// starting on the near plane.
    Ray viewport_point_to_ray(Vec2 viewport) const;
    /// Viewport position of a world point: x, y in 0..1 inside the view, z the distance along
    /// the view axis (negative behind the camera).
    Vec3 world_to_viewport_point(Vec3 world) const;

    /// The main camera: the camera on the first active object tagged "MainCamera"; empty if none.
    static Ref<Camera> main(World& world);

    void on_enable() override;
    void on_disable() override;
};

}  // namespace dh
