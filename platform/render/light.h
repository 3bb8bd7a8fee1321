#pragma once
// The light component: directional (along its object's forward axis), point, or spot (a cone
// along forward). Colour is written as a colour picker shows it; intensity scales it. A spot
// light with shadows casts them through a shadow map (one per frame: the flashlight).

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/field_types.h"
#include "platform/scene/fields.h"

namespace dh {

enum class LightType { Directional, Point, Spot };

template <>
struct EnumNames<LightType> {
    static constexpr std::pair<LightType, const char*> names[] = {
        {LightType::Directional, "directional"}, {LightType::Point, "point"}, {LightType::Spot, "spot"}};
};

class Light : public Component {
public:
    LightType type = LightType::Point;
    Color color{1, 1, 1, 1};
    float intensity = 1;
    /// Reach of point and spot lights, in units (above 0); their light falls to 0 there.
    PositiveFloat range = 10;
    /// Full opening angle of a spot light's cone, in degrees (0 to 179).
    BoundedFloat<179> spot_angle = 30;
    /// Spot lights only: cast shadows.
    bool shadows = false;
    /// How dark a shadow is, 0 (none) to 1.
    BoundedFloat<1> shadow_strength = 1;

    static constexpr auto fields =
        std::tuple{field("kind", &Light::type),           field("color", &Light::color),
                   field("intensity", &Light::intensity), field("range", &Light::range),
                   field("spot_angle", &Light::spot_angle), field("shadows", &Light::shadows),
                   field("shadow_strength", &Light::shadow_strength)};

    void on_enable() override;
    void on_disable() override;
};

}  // namespace dh
