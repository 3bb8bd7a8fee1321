#pragma once

namespace dh::interaction {

/// Registers this folder's behaviours with the names scene files use.
void register_kinds();

}  // namespace dh::interaction
