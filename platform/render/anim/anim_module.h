#pragma once

namespace dh {

class World;

/// Registers "Animator".
void register_anim_components();
/// Registers the loader of animation clips with a world's assets.
void install_anim(World& world);

}  // namespace dh
