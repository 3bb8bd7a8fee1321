/*
 * on_create builds the stairs and saves the marker positions; on_frame then runs a state machine
 * on `mode`, with currentStage as the index into both marker lists. The shock source used in mode
 * 2 is fetched in on_first_frame, so that must have run before. Each frame handles one mode, and a
 * change of mode takes effect on the next frame.
 */
#include "events/Level.h"

#include <algorithm>

#include "core/GameGlobals.h"
#include "core/HUDDisplay.h"

namespace dh::events {

using core::GameGlobals;

void Level::on_create() {
    stairway_ = world().find("Stairway");
    loopSegment_01_ = stairway_->child("loopSegment_01");
    loopSegment_02_ = stairway_->child("loopSegment_02");
    // A negative numStages would turn into a huge unsigned size, so it is raised to 0 first.
    const auto stages = static_cast<std::size_t>(std::max(numStages, 0));
    refPosMiddle.assign(stages, Vec3(0));
    refPosScare.assign(stages, Vec3(0));
    ypos_ = 0;
    mode = 0;
    currentStage = 0;
    // The upper bound is excluded: with 10 stages the bounds are 5 and 9, and the draw gives 5 to
    // 8.
    scareStage = random().range(numStages / 2, numStages - 1);
    for (std::size_t i = 0; i < stages; ++i) {
        const SceneObject& original = random().range(0, 3) == 0 ? *loopSegment_02_ : *loopSegment_01_;
        SceneObject& segment = world().instantiate(original);
        Placement& p = segment.placement();
        // The parent is set before the local scale and position, because those are relative to it.
        p.set_parent(&stairway_->placement(), true);
        p.set_local_scale(Vec3(1));
        p.set_local_position(Vec3(0, ypos_, 0));
        segment.set_active(true);
        Ref<SceneObject> middle = segment.child("refPosMiddle");
        Ref<SceneObject> scare = segment.child("refPosScare");
        // Read only after the segment stands in its final place, and stored as plain values, so
        // the marker objects can be destroyed below.
        refPosMiddle[i] = middle->placement().position();
        refPosScare[i] = scare->placement().position();
        world().destroy(*middle);
        world().destroy(*scare);
        // Segment i sits at local height -3.7 * i, so ten segments run from 0 down to -33.3.
        ypos_ -= 3.7f;
    }
}

void Level::on_first_frame() { jumpScare_ = GameGlobals::of(world()).sounds->child("shock")->get<AudioSource>(); }

bool Level::reached(const std::vector<Vec3>& markers) const {
    // A stage past the built segments (a scene that builds none) reaches nothing.
    if (currentStage < 0 || static_cast<std::size_t>(currentStage) >= markers.size()) return false;
    const Vec3 d =
        GameGlobals::of(world()).mainCameraTransform->position() - markers[static_cast<std::size_t>(currentStage)];
    // This compares the squared distance, so the marker counts as reached within about 1.22 units.
    return glm::dot(d, d) < 1.5f;
}

void Level::on_frame() {
    switch (mode) {
    case 0:
        if (reached(refPosScare)) mode = 1;
        break;
    case 1:
        if (reached(refPosMiddle)) {
            ++currentStage;
            // With scareStage 6, passing the middle marker of segment 4 gives currentStage 5 and
            // returns to mode 0; passing that of segment 5 gives 6 and fires the scare.
            mode = currentStage < scareStage ? 0 : 2;
        }
        break;
    case 2: {
        jumpScare_->play();
        core::HUDDisplay& hud = *GameGlobals::of(world()).hudDisplay;
        hud.showFlashScreen = true;
        hud.flashScreenValue = 0.3f;
        hud.showShockImage = true;
        hud.shockImageValue = 1;
        delay_ = 2;
        mode = 3;
        break;
    }
    case 3: {
        core::HUDDisplay& hud = *GameGlobals::of(world()).hudDisplay;
        // Both flags were raised in mode 2, and the wait lasts until both read false. Mode -1 then
        // falls to the default case, so game over is set once.
        if (!hud.showFlashScreen && !hud.showShockImage) {
            hud.showGameOver = true;
            GameGlobals::of(world()).gameOver = true;
            mode = -1;
        }
        break;
    }
    default:
        break;
    }
}

}  // namespace dh::events
