#pragma once

namespace dh::core {

/// Registers this folder's behaviours with the names scene files use.
void register_kinds();

}  // namespace dh::core
