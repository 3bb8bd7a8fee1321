#pragma once
// The scene's global look: fog, ambient light, the sky material and a brightness factor. The
// renderer holds one RenderSettings per world, reset when a scene unloads; an Environment
// component in a scene writes its fields into them when it becomes active. Game code changes
// the live values through `Renderer::settings()` (or `RenderSettings::of(world)`).

#include <memory>

#include "platform/base/math.h"
#include "platform/render/material.h"
#include "platform/scene/component.h"
#include "platform/scene/fields.h"

namespace dh {

class World;

enum class FogMode { Linear, Exp2 };

template <>
struct EnumNames<FogMode> {
    static constexpr std::pair<FogMode, const char*> names[] = {{FogMode::Linear, "linear"}, {FogMode::Exp2, "exp2"}};
};

struct RenderSettings {
    bool fog = false;
    Color fog_color{0.5f, 0.5f, 0.5f, 1};
    FogMode fog_mode = FogMode::Exp2;
    /// Exp2 fog: the factor is exp(-(density * distance)^2).
    float fog_density = 0.01f;
    /// Linear fog: none before start, full at end.
    float fog_start = 0;
    float fog_end = 300;
    Color ambient{0.2f, 0.2f, 0.2f, 1};
    /// Drawn behind everything by cameras that clear to the sky; empty: the camera's colour.
    std::shared_ptr<Material> sky;
    /// Scales the scene's light before output.
    float brightness = 1;

    /// The settings of the world's renderer. Throws std::logic_error when the render module is
    /// not installed.
    static RenderSettings& of(World& world);
};

/// The settings as scene data: written into the renderer's settings when it becomes active. A
/// field written later (by name, or `set_brightness`) reaches the live settings at once; the
/// fields not written keep their live values, which game code may have moved.
class Environment : public Component, public RenderSettings {
public:
    static constexpr auto fields = std::tuple{
        field("fog", &Environment::fog),           field("fog_color", &Environment::fog_color),
        field("fog_mode", &Environment::fog_mode), field("fog_density", &Environment::fog_density),
        field("fog_start", &Environment::fog_start), field("fog_end", &Environment::fog_end),
        field("ambient", &Environment::ambient),   field("sky", &Environment::sky),
        field("brightness", &Environment::brightness)};

    /// These fields as render settings.
    RenderSettings settings() const { return *this; }
    /// The scene's brightness factor (the settings menu scales it).
    void set_brightness(float b) {
        brightness = b;
        fields_changed();
    }
    void on_enable() override;
    void on_fields_changed() override;

private:
    RenderSettings written_;  // what this environment last wrote into the live settings
};

}  // namespace dh
