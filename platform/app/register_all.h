#pragma once

namespace dh {

/// Registers every component kind of the engine and the game with the names scene files use.
void register_all();

}  // namespace dh
