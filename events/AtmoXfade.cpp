/*
 * Entry and exit each record the wanted fade and start its routine, and both routines step through
 * blend. No starting values are stored, because blend reads the live sky, light and fog values and
 * moves them on from there. The routines also share curIntensity, which blend refreshes and their
 * stop tests read.
 */
#include "events/AtmoXfade.h"

#include "platform/physics/collider.h"
#include "platform/render/environment.h"

namespace dh::events {

namespace {
bool is_player(const Collider& body) { return body.material() == "Player"; }
}  // namespace

void AtmoXfade::on_first_frame() {
    if (skyMat) skyMat->set_color("_Tint", skyBright);
    if (dirLight) dirLight->color = lightBright;
    RenderSettings& render = RenderSettings::of(world());
    render.fog = useRenderFog;
    if (useRenderFog) render.fog_color = fogBright;
    // Left at its initial 0, this would already be below minLightIntensity, and the first FadeDark
    // would end before its first step.
    curIntensity = maxLightIntensity;
}

void AtmoXfade::on_trigger_enter(Collider& body) {
    if (!is_player(body)) return;
    // Set before the routine starts, so that its first test already finds its own state wanted.
    fadeState = FadeState::FadeDark;
    start(FadeDark());
}

void AtmoXfade::on_trigger_exit(Collider& body) {
    if (!is_player(body)) return;
    fadeState = FadeState::FadeBright;
    start(FadeBright());
}

void AtmoXfade::blend(Color sky, Color light, float intensity, Color fog, float density, float t) {
    if (!skyMat) throw MissingReference{"skyMat"};
    skyMat->set_color("_Tint", lerp(skyMat->get_color("_Tint"), sky, t));
    Light& l = *dirLight;
    l.color = lerp(l.color, light, t);
    // Read before this step's write, so the routines' stop test sees the intensity from before the
    // latest change.
    curIntensity = l.intensity;
    l.intensity = smooth_step(curIntensity, intensity, t);
    if (useRenderFog) {
        RenderSettings& render = RenderSettings::of(world());
        render.fog_color = lerp(render.fog_color, fog, t);
        render.fog_density = smooth_step(render.fog_density, density, t);
    }
}

Routine AtmoXfade::FadeDark() {
    // At 0.02 s a frame and a fadeTime of 80, t grows by 0.00025 a frame. The loop puts no upper
    // limit on t; it ends through the state or intensity test.
    for (float t = 0.00001f;; t += time().delta() / fadeTime) {
        if (fadeState != FadeState::FadeDark || curIntensity <= minLightIntensity) co_return;
        blend(skyDark, lightDark, minLightIntensity, fogDark, maxFog, t);
        co_await next_frame();
    }
}

Routine AtmoXfade::FadeBright() {
    for (float t = 0.00001f;; t += time().delta() / fadeTime) {
        if (fadeState != FadeState::FadeBright || curIntensity >= maxLightIntensity) co_return;
        blend(skyBright, lightBright, maxLightIntensity, fogBright, minFog, t);
        co_await next_frame();
    }
}

}  // namespace dh::events
