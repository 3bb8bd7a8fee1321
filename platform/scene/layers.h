#pragma once
// Named layers 0..31. Layer 2, "Ignore Raycast", is the reserved layer that ray casts skip. Each
// world has its own names (the project it read defines the user layers).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dh {

/// A set of layers as bits.
struct LayerMask {
    std::uint32_t bits = 0xFFFFFFFFu;
    bool contains(int layer) const { return layer >= 0 && layer < 32 && (bits >> layer) & 1u; }
    friend bool operator==(LayerMask, LayerMask) = default;
};

class Layers {
public:
    static constexpr int kDefault = 0;
    static constexpr int kIgnoreRaycast = 2;
    static constexpr int kCount = 32;

    /// The built-in layers' names; user layers undefined.
    Layers();

    /// The layer index of a name, if it is defined.
    std::optional<int> index_of(std::string_view name) const;
    /// The name of a layer, empty when undefined.
    const std::string& name_of(int layer) const;
    /// Defines a user layer (8..31); built-in layers 0..7 cannot be renamed.
    void define(int layer, std::string name);
    /// Every layer except the reserved ignore layer: the default mask of queries.
    static LayerMask default_query_mask() { return {~(1u << kIgnoreRaycast)}; }

private:
    std::array<std::string, kCount> names_{};
};

}  // namespace dh
