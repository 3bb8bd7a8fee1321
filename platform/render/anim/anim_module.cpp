/*
 * Hooks animation into the scene system by registering the Animator component and the loader for
 * its clips.
 */
#include "platform/render/anim/anim_module.h"

#include "platform/render/anim/animator.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace dh {

void register_anim_components() { ComponentRegistry::instance().add<Animator>("Animator"); }

void install_anim(World& world) {
    // A loader that is already registered stays, so installing again on the same world changes
    // nothing.
    if (!world.assets().has_loader<AnimationClip>()) world.assets().register_loader<AnimationClip>(&load_animation_clip);
}

}  // namespace dh
