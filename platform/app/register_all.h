#pragma once

namespace dh {

/// Registers every component kind of the engine and the game with the names scene files use
/// (the game defines it: game/register_all.cpp).
void register_all();

}  // namespace dh
