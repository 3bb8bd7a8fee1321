#pragma once

namespace dh::frontend {

/// Registers this folder's behaviours with the names scene files use.
void register_kinds();

}  // namespace dh::frontend
