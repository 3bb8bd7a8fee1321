#pragma once
// A house-sized physics world for the benchmarks: a 30 x 30 house of 10 x 10 rooms 3 units wide
// (floor tiles, pillars at the room corners, furniture, a triangle-mesh ceiling), twenty trigger
// volumes, ten crates and the player body at (1.5, 0, 1.5) with the volume "Trigger" around it.

#include <nlohmann/json.hpp>

#include "platform/scene/behaviour.h"

namespace dh::bench {

/// Counts the bodies entering and leaving its object's trigger volume.
struct BenchTriggerCounter : Behaviour {
    int enters = 0, exits = 0;
    void on_trigger_enter(Collider&) override { ++enters; }
    void on_trigger_exit(Collider&) override { ++exits; }
};

/// Registers the kinds the house uses beyond the engine's (BenchTriggerCounter).
void register_house_kinds();

/// The house as a scene document.
nlohmann::json house_scene();

}  // namespace dh::bench
