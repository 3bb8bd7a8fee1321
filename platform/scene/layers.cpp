#include "platform/scene/layers.h"

#include <stdexcept>

namespace dh {

std::array<std::string, Layers::kCount>& Layers::names() {
    static std::array<std::string, kCount> n = [] {
        std::array<std::string, kCount> a{};
        a[0] = "Default";
        a[1] = "TransparentFX";
        a[2] = "Ignore Raycast";
        a[4] = "Water";
        a[5] = "UI";
        return a;
    }();
    return n;
}

std::optional<int> Layers::index_of(std::string_view name) {
    const auto& n = names();
    for (int i = 0; i < kCount; ++i)
        if (!n[i].empty() && n[i] == name) return i;
    return std::nullopt;
}

const std::string& Layers::name_of(int layer) {
    static const std::string none;
    return layer >= 0 && layer < kCount ? names()[layer] : none;
}

void Layers::define(int layer, std::string name) {
    if (layer < 8 || layer >= kCount) throw std::invalid_argument("user layers are 8 to 31");
    names()[layer] = std::move(name);
}

}  // namespace dh
