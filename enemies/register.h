#pragma once

namespace dh::enemies {

/// Registers this folder's behaviours with the names scene files use.
void register_kinds();

}  // namespace dh::enemies
