/*
 * Turns forward speed into a sine phase, writes the resulting height to the pivot, then copies the
 * pivot's world pose to the main camera. The height must be written first, or the camera would
 * trail by a frame.
 */
#include "player/FirstPersonCamSet.h"

#include <algorithm>
#include <cmath>

#include "core/GameGlobals.h"

namespace dh::player {

void FirstPersonCamSet::on_enable() { m_timer_ = 0; }

void FirstPersonCamSet::on_first_frame() {
    m_transform_ = Ref<Placement>(object().placement());
    m_characterController_ = Ref<SceneObject>(object().parent(), "parent object")->get<CharacterBody>();
}

void FirstPersonCamSet::on_frame() {
    float h = input().axis(Axis::Horizontal);
    float v = input().axis(Axis::Vertical);
    float wave = 0;
    if (h != 0 || v != 0) {
        wave = std::sin(m_timer_);
        // Only speed along the pivot's forward axis advances the phase; walking backwards runs it
        // in reverse.
        float speed = glm::dot(m_characterController_->velocity(), m_transform_->forward());
        m_timer_ = m_timer_ + speed * m_bobbingSpeed * time().delta();
        if (m_timer_ > 6.2831855f) m_timer_ = m_timer_ - 6.2831855f;
    } else {
        // With the wave also at 0, the pivot returns straight to m_midpoint on release.
        m_timer_ = 0;
    }
    Vec3 local = m_transform_->local_position();
    // Diagonal input can sum to 2, so the clamp keeps the bob within m_bobbingAmount.
    float input_amount = std::clamp(std::abs(h) + std::abs(v), 0.0f, 1.0f);
    m_transform_->set_local_position(Vec3(local.x, m_midpoint + wave * input_amount * m_bobbingAmount, local.z));
    core::GameGlobals::of(world()).mainCameraTransform->set_pose(m_transform_->position(), m_transform_->rotation());
}

}  // namespace dh::player
