/*
 * Sorts each frame into one of three cases: off-screen, seen, or on screen but unseen. The angle
 * is tested first, then distance and a line to the player. Both distance tests write the same
 * isInRange, so it has to be read right after the test that is meant.
 */
#include "enemies/EnemyScript.h"

#include <algorithm>
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/physics/physics.h"

namespace dh::enemies {

namespace {

/// The unit vector along v; zero when v is (so coinciding positions give no NaN placement).
Vec3 direction_of(Vec3 v) {
    float len = glm::length(v);
    return len > 0 ? v / len : Vec3(0);
}

}  // namespace

void EnemyScript::on_first_frame() {
    if (!thePlayer) thePlayer = world().find("Player")->placement();
    theEnemy = object().placement();
    body_ = object().get<RigidBody>();
}

void EnemyScript::on_frame() {
    CheckIfOffScreen();
    if (isOffScreen) {
        MoveEnemy();
        RestoreHealth();
        return;
    }
    CheckIfVisible();
    if (isVisible) {
        DeductHealth();
        StopEnemy();
        if (!hasPlayedSeenSound)
            play_clip_at_point(world(), enemySightedSFX, thePlayer->position(), 1.0f);
        hasPlayedSeenSound = true;
        return;
    }
    // On screen but unseen, the stalker waits inside maxVisibleDistance and walks only from beyond
    // it; health stays as it is.
    CheckMaxVisibleRange();
    if (isInRange) StopEnemy();
    else MoveEnemy();
    hasPlayedSeenSound = false;
}

// The cosine of the angle between the player's view and the stalker: 1 is straight ahead, -1
// behind. The default limits 0.7 and 0.8 are about 46 and 37 degrees.
float EnemyScript::view_value() const {
    Vec3 f = direction_of(thePlayer->forward());
    Vec3 d = direction_of(theEnemy->position() - thePlayer->position());
    return glm::dot(f, d);
}

bool EnemyScript::closer_than(float distance) const {
    Vec3 d = theEnemy->position() - thePlayer->position();
    // Compares squares, which spares the square root.
    return glm::dot(d, d) < distance * distance;
}

void EnemyScript::CheckIfOffScreen() { isOffScreen = view_value() < offscreenDotRange; }

void EnemyScript::CheckIfVisible() {
    if (view_value() <= visibleDotRange) {
        isVisible = false;
        return;
    }
    CheckMaxVisibleRange();
    if (!isInRange) {
        isVisible = false;
        return;
    }
    Vec3 eye = theEnemy->position() + Vec3(0, 1.75f, 0) + theEnemy->forward();
    auto hit = physics(world()).linecast(eye, thePlayer->position());
    if (!hit) return;
    const std::string& name = hit->object->name();
    log().info("Enemy sees " + name);
    if (name == "Trigger") isVisible = true;
}

void EnemyScript::CheckDistance() { isInRange = closer_than(followDistance); }

void EnemyScript::CheckMaxVisibleRange() { isInRange = closer_than(maxVisibleDistance); }

void EnemyScript::MoveEnemy() {
    // Measured anew, since isInRange may still hold the answer for maxVisibleDistance.
    CheckDistance();
    if (isInRange) {
        StopEnemy();
        return;
    }
    // Clears sideways drift but keeps the vertical speed, so a fall goes on.
    body_->set_velocity(Vec3(0, body_->velocity().y, 0));
    Vec3 d = direction_of(thePlayer->position() - theEnemy->position());
    if (auto hit = physics(world()).raycast(theEnemy->position(), theEnemy->forward(), colDist)) {
        const std::string& name = hit->object->name();
        // The direction to the player has length 1, so a normal weighted by 20 outweighs it and
        // turns the stalker off the obstacle.
        if (name != "Player" && name != "Terrain") d += hit->normal * 20.0f;
    }
    // A zero direction gives no rotation to look along, so the present one is kept.
    Quat turn = glm::length(d) > 0 ? look_rotation(d, kUp) : theEnemy->rotation();
    theEnemy->set_rotation(slerp(theEnemy->rotation(), turn, time().delta()));
    theEnemy->translate(theEnemy->forward() * speed * time().delta());
}

// Clears the vertical speed too, unlike MoveEnemy.
void EnemyScript::StopEnemy() { body_->set_velocity(Vec3(0)); }

void EnemyScript::DeductHealth() {
    // At the default 20 a second, full health lasts 5 seconds of being seen.
    health = health - damage * time().delta();
    if (health <= 0) {
        health = 0;
        log().info("YOU ARE OUT OF HEALTH !");
    }
}

void EnemyScript::RestoreHealth() { health = std::min(health + damage * time().delta(), 100.0f); }

void EnemyScript::ReduceDistance() { followDistance = followDistance - reduceDistAmt; }

}  // namespace dh::enemies
