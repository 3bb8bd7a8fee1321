#pragma once
// The smaller pieces of the mood: ghoul footsteps from a list every 0.8 s, a music box that plays
// its tune when its object is first switched on and a trigger that switches it off, a television
// picture shown for 5 s, an animation set to a playback speed, a trigger that switches the terrain
// off, and the scatter settings of the grounds.

#include <string>
#include <vector>

#include "events/ScriptedTrigger.h"

namespace dh {
class Terrain;
class TerrainCollider;
}  // namespace dh

namespace dh::events {

/// From 0.8 s after its first frame, every 0.8 s: one clip of `musica`, picked at random, on `fuente`.
struct ghoul_sound : Behaviour {
    Ref<AudioSource> fuente;
    std::vector<std::shared_ptr<AudioClip>> musica;

    void on_first_frame() override;
    /// One footstep at volume scale 0.05.
    void footsteps();
    /// Does nothing; no caller.
    void startsounds() {}

    static constexpr auto fields = std::tuple{field("fuente", &ghoul_sound::fuente), field("musica", &ghoul_sound::musica)};
    static constexpr auto operations =
        std::tuple{operation("footsteps", &ghoul_sound::footsteps), operation("startsounds", &ghoul_sound::startsounds)};
};

/// Plays its tune on its first frame, which comes when its object is first switched on.
struct musicbox_start : Behaviour {
    Ref<AudioSource> source;
    std::shared_ptr<AudioClip> sound;

    void on_first_frame() override;

    static constexpr auto fields = std::tuple{field("source", &musicbox_start::source), field("sound", &musicbox_start::sound)};
};

/// Once: switches `musicbox` off.
struct stop_musicbox : ScriptedTrigger {
    Ref<SceneObject> musicbox;
    /// Fired. Not scene-set.
    bool stoped = false;

    void on_first_frame() override;
    void on_enter() override;

    static constexpr auto fields = std::tuple{field("musicbox", &stop_musicbox::musicbox)};
};

/// Once: shows the television picture `stati` for 5 s and switches `musicbox` on.
struct TvController : ScriptedTrigger {
    Ref<SceneObject> stati;
    /// Fired. Not scene-set.
    bool played = false;
    Ref<SceneObject> musicbox;

    void on_first_frame() override;
    void on_enter() override;
    /// Hides the picture.
    void Destroyme();

    static constexpr auto fields = std::tuple{field("stati", &TvController::stati), field("musicbox", &TvController::musicbox)};
    static constexpr auto operations = std::tuple{operation("Destroyme", &TvController::Destroyme)};
};

/// Sets the playback speed of the animation state `clipName` on its own object to `s`.
struct animSpeed : Behaviour {
    float s = 0.2f;
    std::string clipName;

    void on_first_frame() override;

    static constexpr auto fields = std::tuple{field("s", &animSpeed::s), field("clipName", &animSpeed::clipName)};
};

/// Once: switches `conections` and `intersections` off and stops drawing the terrain and its collider.
struct deactivate_terrain : ScriptedTrigger {
    Ref<SceneObject> conections;
    Ref<SceneObject> intersections;
    /// Carries the drawn terrain and its collider.
    Ref<SceneObject> terrain;
    /// Fired. Not scene-set.
    bool played = false;
    /// Found on `terrain` on the first frame.
    Ref<Terrain> Terr;
    Ref<TerrainCollider> terCol;

    void on_first_frame() override;
    void on_enter() override;

    static constexpr auto fields =
        std::tuple{field("conections", &deactivate_terrain::conections),
                   field("intersections", &deactivate_terrain::intersections), field("terrain", &deactivate_terrain::terrain)};
};

/// Settings for scattering copies of a template over the grounds; nothing reads them while the game runs.
struct TerrainRand : Behaviour {
    /// The object to scatter.
    Ref<SceneObject> scatter;
    std::int32_t count = 1000;
    float randomRotationX = 0;
    float randomRotationY = 0;
    float randomRotationZ = 0;

    static constexpr auto fields = std::tuple{
        field("scatter", &TerrainRand::scatter), field("count", &TerrainRand::count),
        field("randomRotationX", &TerrainRand::randomRotationX), field("randomRotationY", &TerrainRand::randomRotationY),
        field("randomRotationZ", &TerrainRand::randomRotationZ)};
};

}  // namespace dh::events
