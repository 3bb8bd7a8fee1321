#pragma once
// A volume that darkens the sky tint, the directional light and the fog while the player stands
// in it and brightens them again when the player leaves. Only a body whose collider has the
// physics material "Player" counts. Each fade blends from the current values with a parameter
// that grows by frame time / `fadeTime`, so it starts slowly and speeds up; a fade ends at its
// next step once the other one is wanted, so entering and leaving hand over without a jump.

#include <memory>

#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/scene/behaviour.h"

namespace dh::events {

/// The fade that is wanted.
enum class FadeState : std::int32_t { FadeDark = 0, FadeBright = 1 };

}  // namespace dh::events

namespace dh {
template <>
struct EnumNames<events::FadeState> {
    static constexpr std::pair<events::FadeState, const char*> names[] = {{events::FadeState::FadeDark, "FadeDark"},
                                                                         {events::FadeState::FadeBright, "FadeBright"}};
};
}  // namespace dh

namespace dh::events {

struct AtmoXfade : Behaviour {
    /// The sky's material, shared: its "_Tint" is faded.
    std::shared_ptr<Material> skyMat;
    Color skyBright{0.5f, 0.5f, 0.5f, 1};
    Color skyDark{0, 0, 0, 1};
    /// The directional light.
    Ref<Light> dirLight;
    Color lightBright{0.5f, 0.5f, 0.5f, 1};
    Color lightDark{0, 0, 0, 1};
    float minLightIntensity = 0.2f;
    float maxLightIntensity = 0.85f;
    /// The light's intensity as last read; the maximum from the first frame on. Not scene-set.
    float curIntensity = 0;
    /// Whether the global fog is used and faded.
    bool useRenderFog = true;
    Color fogBright{0.5f, 0.5f, 0.5f, 1};
    Color fogDark{0, 0, 0, 1};
    /// Fog density when bright.
    float minFog = 0.004f;
    /// Fog density when dark.
    float maxFog = 0.02f;
    FadeState fadeState = FadeState::FadeBright;
    /// Seconds over which a fade's blend parameter grows from 0 to 1.
    float fadeTime = 80;

    void on_first_frame() override;
    void on_trigger_enter(Collider& body) override;
    void on_trigger_exit(Collider& body) override;
    /// Fades towards the dark values while the dark fade is wanted.
    Routine FadeDark();
    /// Fades towards the bright values while the bright fade is wanted.
    Routine FadeBright();

    static constexpr auto fields = std::tuple{
        field("skyMat", &AtmoXfade::skyMat),
        field("skyBright", &AtmoXfade::skyBright),
        field("skyDark", &AtmoXfade::skyDark),
        field("dirLight", &AtmoXfade::dirLight),
        field("lightBright", &AtmoXfade::lightBright),
        field("lightDark", &AtmoXfade::lightDark),
        field("minLightIntensity", &AtmoXfade::minLightIntensity),
        field("maxLightIntensity", &AtmoXfade::maxLightIntensity),
        field("useRenderFog", &AtmoXfade::useRenderFog),
        field("fogBright", &AtmoXfade::fogBright),
        field("fogDark", &AtmoXfade::fogDark),
        field("minFog", &AtmoXfade::minFog),
        field("maxFog", &AtmoXfade::maxFog),
        field("fadeState", &AtmoXfade::fadeState),
        field("fadeTime", &AtmoXfade::fadeTime)};

private:
    /// One step of a fade towards the given targets at blend parameter t.
    void blend(Color sky, Color light, float intensity, Color fog, float density, float t);
};

}  // namespace dh::events
