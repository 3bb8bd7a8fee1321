#pragma once

namespace dh::events {

/// Registers this folder's behaviours with the names scene files use.
void register_kinds();

}  // namespace dh::events
