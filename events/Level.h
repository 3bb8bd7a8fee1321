#pragma once
// The stairway: on creation it stacks `numStages` copies of the two segment templates under
// "Stairway" (two in three of the first), 3.7 units apart, keeping each segment's marker
// positions; every frame it follows the main camera down, scare marker then middle marker of each
// segment, and after segment `scareStage` fires the final scare (shock sound, flash, shock image).
// Once the HUD's flash and shock image have faded it shows the game-over screen and sets
// GameGlobals::gameOver.

#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/scene/behaviour.h"

namespace dh::events {

struct Level : Behaviour {
    /// Number of stair segments to build.
    std::int32_t numStages = 10;
    /// Progress: 0 heading for the scare marker, 1 for the middle marker, 2 the final scare,
    /// 3 waiting for the HUD images to fade, -1 done.
    std::int32_t mode = 0;
    /// Segments to pass before the final scare; drawn on creation.
    std::int32_t scareStage = -1;
    /// The segment the player is in.
    std::int32_t currentStage = 0;

private:
    Ref<SceneObject> stairway_;
    Ref<SceneObject> loopSegment_01_;
    Ref<SceneObject> loopSegment_02_;

public:
    /// Per segment, the world position of its middle marker.
    std::vector<Vec3> refPosMiddle;
    /// Per segment, the world position of its scare marker.
    std::vector<Vec3> refPosScare;

private:
    float ypos_ = 0;
    Ref<AudioSource> jumpScare_;
    float delay_ = 0;  // set when the scare fires, read nowhere

public:
    void on_create() override;
    void on_first_frame() override;
    void on_frame() override;

    static constexpr auto fields = std::tuple{
        field("numStages", &Level::numStages),       field("mode", &Level::mode),
        field("scareStage", &Level::scareStage),     field("currentStage", &Level::currentStage),
        field("refPosMiddle", &Level::refPosMiddle), field("refPosScare", &Level::refPosScare)};

private:
    bool reached(const std::vector<Vec3>& markers) const;
};

}  // namespace dh::events
