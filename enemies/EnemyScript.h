#pragma once
// The stalker: every frame it decides whether the player body ("Player") looks away, looks at
// it without a clear line, or sees it. Unwatched it walks towards the player and health flows
// back; seen it freezes and drains `health`, the player's only health, which the static
// overlay reads. Needs a rigid body on its own object and a collider named "Trigger" at the player.

#include <memory>

#include "platform/audio/audio_clip.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/behaviour.h"

namespace dh::enemies {

struct EnemyScript : Behaviour {
    /// The player body's placement; looked up by the name "Player" on the first frame when empty.
    Ref<Placement> thePlayer;
    /// The stalker's own placement, set on the first frame.
    Ref<Placement> theEnemy;
    /// Walking speed in units per second.
    float speed = 5;
    /// Result of the last off-screen test.
    bool isOffScreen = false;
    /// Below this view value the stalker is off-screen.
    float offscreenDotRange = 0.7f;
    /// Whether the stalker counts as seen.
    bool isVisible = false;
    /// Only above this view value can the stalker be seen.
    float visibleDotRange = 0.8f;
    /// Result of the last distance test.
    bool isInRange = false;
    /// The stalker stops approaching inside this distance.
    float followDistance = 24;
    /// Beyond this distance the stalker cannot be seen.
    float maxVisibleDistance = 25;
    /// Step by which ReduceDistance shortens followDistance.
    float reduceDistAmt = 1.1f;
    /// The player's health, 0 to 100.
    float health = 100;
    /// Drain and restore rate in health per second.
    float damage = 20;
    /// Played once at the player at the start of each sighting.
    std::shared_ptr<AudioClip> enemySightedSFX;
    /// Whether the sighting sound has played for the current sighting.
    bool hasPlayedSeenSound = false;
    /// Length of the obstacle ray in units.
    float colDist = 5;

    void on_first_frame() override;
    void on_frame() override;

    /// Drains health by damage per second, down to 0.
    void DeductHealth();
    /// Restores health by damage per second, up to 100.
    void RestoreHealth();
    /// Off-screen when the view value is below offscreenDotRange.
    void CheckIfOffScreen();
    /// One step towards the player, turning away from obstacles ahead.
    void MoveEnemy();
    /// Stops the rigid body.
    void StopEnemy();
    /// Seen when inside the view cone and sight range with the eye line meeting "Trigger".
    void CheckIfVisible();
    /// In range when closer than followDistance.
    void CheckDistance();
    /// Shortens followDistance by reduceDistAmt.
    void ReduceDistance();
    /// In range when closer than maxVisibleDistance.
    void CheckMaxVisibleRange();

    static constexpr auto fields = std::tuple{
        field("thePlayer", &EnemyScript::thePlayer),
        field("speed", &EnemyScript::speed),
        field("isOffScreen", &EnemyScript::isOffScreen),
        field("offscreenDotRange", &EnemyScript::offscreenDotRange),
        field("isVisible", &EnemyScript::isVisible),
        field("visibleDotRange", &EnemyScript::visibleDotRange),
        field("isInRange", &EnemyScript::isInRange),
        field("followDistance", &EnemyScript::followDistance),
        field("maxVisibleDistance", &EnemyScript::maxVisibleDistance),
        field("reduceDistAmt", &EnemyScript::reduceDistAmt),
        field("health", &EnemyScript::health),
        field("damage", &EnemyScript::damage),
        field("enemySightedSFX", &EnemyScript::enemySightedSFX)};
    static constexpr auto operations = std::tuple{
        operation("DeductHealth", &EnemyScript::DeductHealth),
        operation("RestoreHealth", &EnemyScript::RestoreHealth),
        operation("CheckIfOffScreen", &EnemyScript::CheckIfOffScreen),
        operation("MoveEnemy", &EnemyScript::MoveEnemy),
        operation("StopEnemy", &EnemyScript::StopEnemy),
        operation("CheckIfVisible", &EnemyScript::CheckIfVisible),
        operation("CheckDistance", &EnemyScript::CheckDistance),
        operation("ReduceDistance", &EnemyScript::ReduceDistance),
        operation("CheckMaxVisibleRange", &EnemyScript::CheckMaxVisibleRange)};

private:
    float view_value() const;
    bool closer_than(float distance) const;
    Ref<RigidBody> body_;
};

}  // namespace dh::enemies
