#pragma once
// Named layers 0..31. Layer 2, "Ignore Raycast", is the reserved layer that ray casts skip.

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

    /// The layer index of a name, if it is defined.
    static std::optional<int> index_of(std::string_view name);
    /// The name of a layer, empty when undefined.
    static const std::string& name_of(int layer);
    /// Defines a user layer (8..31); built-in layers 0..7 cannot be renamed.
    static void define(int layer, std::string name);
    /// Every layer except the reserved ignore layer: the default mask of queries.
    static LayerMask default_query_mask() { return {~(1u << kIgnoreRaycast)}; }

private:
    static std::array<std::string, kCount>& names();
};

}  // namespace dh
