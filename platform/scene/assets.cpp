#include "platform/scene/assets.h"

#include <fstream>
#include <iterator>

#include "platform/scene/height_map.h"
#include "platform/scene/scene_file.h"

namespace dh {

namespace fs = std::filesystem;

AssetLibrary::AssetLibrary(fs::path root) : root_(std::move(root)) { register_loader<HeightMap>(&load_height_map); }

fs::path AssetLibrary::resolve(const std::string& path) const {
    fs::path p(path);
    if (path.empty()) throw AssetError("an asset path is empty");
    if (p.is_absolute()) throw AssetError(path + ": asset paths are relative to the data folder");
    for (const auto& part : p)
        if (part == "..") throw AssetError(path + ": asset paths cannot leave the data folder");
    fs::path direct = root_ / p;
    if (*p.begin() == "assets" || fs::exists(direct)) return direct;
    return root_ / "assets" / p;
}

nlohmann::json AssetLibrary::read_json(const std::string& path) const {
    fs::path file = resolve(path);
    if (!fs::exists(file)) throw AssetError(path + ": no such file (looked for " + file.string() + ")");
    try {
        return read_json_data(file);
    } catch (const DataError& e) {
        throw AssetError(e.what());
    }
}

std::vector<unsigned char> AssetLibrary::read_bytes(const std::string& path) const {
    fs::path file = resolve(path);
    if (!fs::exists(file)) throw AssetError(path + ": no such file (looked for " + file.string() + ")");
    try {
        return read_binary_file(file, limits::kBinaryFileBytes, path);
    } catch (const DataError& e) {
        throw AssetError(e.what());
    }
}

}  // namespace dh
