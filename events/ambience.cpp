/*
 * Small independent behaviours for sounds, the television and scenery. Those that react to a body
 * entering share one pattern: a flag cleared on the first frame and raised before the work, so the
 * work is attempted once.
 */
#include "events/ambience.h"

#include "platform/physics/terrain_collider.h"
#include "platform/render/anim/animator.h"
#include "platform/render/terrain.h"

namespace dh::events {

void ghoul_sound::on_first_frame() { invoke_repeating<&ghoul_sound::footsteps>(0.8, 0.8); }

void ghoul_sound::footsteps() {
    // With no clips there is no valid index to draw. Otherwise the upper bound is excluded, so
    // four clips give picks 0 to 3.
    if (musica.empty()) return;
    const int pick = random().range(0, static_cast<int>(musica.size()));
    fuente->play_one_shot(musica[static_cast<std::size_t>(pick)], 0.05f);
}

void musicbox_start::on_first_frame() { source->play_one_shot(sound, 1); }

void stop_musicbox::on_first_frame() { stoped = false; }

void stop_musicbox::on_enter() {
    if (stoped) return;
    stoped = true;
    hide(musicbox);
}

void TvController::on_first_frame() { played = false; }

void TvController::on_enter() {
    if (played) return;
    played = true;
    show(stati);
    // Scheduled before the music box is touched, so an empty `musicbox` reference does not leave
    // the static on.
    invoke<&TvController::Destroyme>(5);
    show(musicbox);
}

// Only switches the object off; nothing is destroyed.
void TvController::Destroyme() { hide(stati); }

void animSpeed::on_first_frame() {
    Ref<Animator> animator = object().get<Animator>();
    AnimatorState* state = animator->state(clipName);
    // An animator without a state of that name keeps its speeds unchanged.
    if (!state) return;
    state->speed = s;
}

void deactivate_terrain::on_first_frame() {
    played = false;
    Terr = terrain->get<Terrain>();
    terCol = terrain->get<TerrainCollider>();
}

void deactivate_terrain::on_enter() {
    if (played) return;
    played = true;
    hide(conections);
    hide(intersections);
    // Only these two components are disabled, so the terrain object itself stays active.
    Terr->set_enabled(false);
    terCol->set_enabled(false);
}

}  // namespace dh::events
