#include "platform/scene/assets.h"

namespace dh {

std::filesystem::path AssetLibrary::resolve(const std::string& path) const {
    namespace fs = std::filesystem;
    fs::path p(path);
    if (p.is_absolute()) throw AssetError(path + ": asset paths are relative to the data folder");
    fs::path full = (root_ / p).lexically_normal();
    fs::path root = root_.lexically_normal();
    // Reject ".." steps that leave the data folder.
    auto [r, f] = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
    if (r != root.end()) throw AssetError(path + ": leaves the data folder");
    return full;
}

}  // namespace dh
