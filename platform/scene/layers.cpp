/*
 * Maps layer numbers to names and back for one world, refusing to rename the first eight.
 */
#include "platform/scene/layers.h"

#include <stdexcept>

namespace dh {

Layers::Layers() {
    names_[0] = "Default";
    names_[1] = "TransparentFX";
    names_[2] = "Ignore Raycast";
    names_[4] = "Water";
    names_[5] = "UI";
}

std::optional<int> Layers::index_of(std::string_view name) const {
    // Undefined slots are skipped, so an empty name finds nothing, and of two equal names the
    // lower number wins.
    for (int i = 0; i < kCount; ++i)
        if (!names_[i].empty() && names_[i] == name) return i;
    return std::nullopt;
}

const std::string& Layers::name_of(int layer) const {
    static const std::string none;
    return layer >= 0 && layer < kCount ? names_[layer] : none;
}

void Layers::define(int layer, std::string name) {
    if (layer < 8 || layer >= kCount) throw std::invalid_argument("user layers are 8 to 31");
    names_[layer] = std::move(name);
}

}  // namespace dh
