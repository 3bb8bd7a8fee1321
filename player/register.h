#pragma once

namespace dh::player {

/// Registers this folder's behaviours with the names scene files use.
void register_kinds();

}  // namespace dh::player
