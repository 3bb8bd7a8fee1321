#include "frontend/settings_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dh::frontend {

std::string setting_text(const Setting& s, float value) {
    char text[32];
    if (s.key == settings::invert_y.key || s.key == settings::head_bob.key || s.key == settings::subtitles.key)
        return value >= 0.5f ? "On" : "Off";
    if (s.key == settings::field_of_view.key) std::snprintf(text, sizeof text, "%d\xC2\xB0", static_cast<int>(std::lround(value)));
    else if (s.key == settings::eye_separation.key) std::snprintf(text, sizeof text, "%d mm", static_cast<int>(std::lround(value * 1000)));
    else if (s.key == settings::look_sensitivity.key || s.key == settings::brightness.key || s.key == settings::lens_strength.key)
        std::snprintf(text, sizeof text, "%.1f", value);
    else std::snprintf(text, sizeof text, "%d%%", static_cast<int>(std::lround(value * 100)));
    return text;
}

void settings_panel::on_first_frame() {
    for (const auto& c : calibration) swatches_.push_back(c ? c->color : Color{0, 0, 0, 1});
}

void settings_panel::on_frame() {
    const GameSettings* s = find_settings(world());
    if (!s || !panel || !panel->active_in_scene()) return;
    for (std::size_t i = 0; i < values.size() && i < std::size(settings::all); ++i)
        if (values[i]) values[i]->set_text(setting_text(settings::all[i], s->get(settings::all[i])));
    const float brightness = s->get(settings::brightness);
    for (std::size_t i = 0; i < calibration.size() && i < swatches_.size(); ++i)
        if (calibration[i]) {
            const Color b = swatches_[i];
            calibration[i]->color = {std::min(1.0f, b.r * brightness), std::min(1.0f, b.g * brightness),
                                     std::min(1.0f, b.b * brightness), b.a};
        }
}

void settings_panel::open() { panel->set_active(true); }

void settings_panel::close() { panel->set_active(false); }

void settings_panel::step(int index, int by) {
    GameSettings* s = find_settings(world());
    if (!s) return;
    const Setting& setting = settings::all[index];
    if (by == 0) s->toggle(setting);
    else s->nudge(setting, by);
}

}  // namespace dh::frontend
