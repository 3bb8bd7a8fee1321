#include "frontend/settings_applier.h"

#include "frontend/GameSettings.h"
#include "platform/audio/audio_system.h"

namespace dh::frontend {

void settings_applier::on_first_frame() {
    // The scene's own values, before any setting touches them.
    for (const auto& l : looks) base_.look.push_back(l ? Vec2{l->sensitivity_x, l->sensitivity_y} : Vec2{0});
    for (const auto& l : looks) base_.invert.push_back(l && l->invert_y);
    for (const auto& h : heads) base_.bob.push_back(h ? h->m_bobbingAmount : 0);
    for (const auto& e : environments) base_.brightness.push_back(e ? e->brightness : 1);
    for (const auto& v : viewers) base_.lens.push_back(v ? v->distortion : Vec2{0});
    based_ = true;
    apply();
}

void settings_applier::on_frame() {
    const GameSettings* s = find_settings(world());
    if (s && based_ && s->revision() != applied_) apply();
}

void settings_applier::apply() {
    const GameSettings* s = find_settings(world());
    if (!s || !based_) return;
    applied_ = s->revision();
    if (auto* audio = world().subsystem<AudioSystem>()) {
        audio->set_master_volume(s->get(settings::master_volume));
        audio->set_group_volume(SoundGroup::Music, s->get(settings::music_volume));
        audio->set_group_volume(SoundGroup::Effects, s->get(settings::effects_volume));
    }
    const float look = s->get(settings::look_sensitivity);
    for (std::size_t i = 0; i < looks.size(); ++i)
        if (looks[i]) {
            looks[i]->sensitivity_x = base_.look[i].x * look;
            looks[i]->sensitivity_y = base_.look[i].y * look;
            looks[i]->invert_y = base_.invert[i] != s->on(settings::invert_y);
        }
    for (const auto& c : cameras)
        if (c) c->fov = s->get(settings::field_of_view);
    for (std::size_t i = 0; i < heads.size(); ++i)
        if (heads[i]) heads[i]->m_bobbingAmount = s->on(settings::head_bob) ? base_.bob[i] : 0;
    for (std::size_t i = 0; i < environments.size(); ++i)
        if (environments[i]) environments[i]->set_brightness(base_.brightness[i] * s->get(settings::brightness));
    for (std::size_t i = 0; i < viewers.size(); ++i)
        if (viewers[i]) {
            viewers[i]->eye_separation = s->get(settings::eye_separation);
            viewers[i]->distortion = base_.lens[i] * s->get(settings::lens_strength);
        }
}

}  // namespace dh::frontend
