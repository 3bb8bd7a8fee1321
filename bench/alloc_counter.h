#pragma once
// Counts heap allocations made through the global operator new (every form), so a benchmark
// can report how many allocations a piece of engine code makes.

#include <cstdint>

namespace dh::bench {

/// Allocations made so far by the calling thread. Each thread counts its own, so a benchmark
/// reads exactly what its own thread did, without atomics on the allocation path.
std::uint64_t allocations();

}  // namespace dh::bench
