/*
 * Maps asset paths from scene data to files under the library's root and reads them whole, as
 * parsed JSON or raw bytes. Both readers resolve the path first, so a rejected path throws before
 * any file is opened.
 */
#include "platform/render/asset_files.h"

#include <fstream>
#include <iterator>

#include "platform/scene/scene_file.h"

namespace dh {

namespace fs = std::filesystem;

fs::path asset_file(const AssetLibrary& assets, const std::string& path) {
    fs::path p(path);
    if (path.empty() || p.is_absolute()) throw AssetError(path + ": asset paths are relative to the data folder");
    for (const auto& part : p)
        if (part == "..") throw AssetError(path + ": asset paths cannot leave the data folder");
    fs::path direct = assets.root() / p;
    fs::path under_assets = assets.root() / "assets" / p;
    // "x/y.png" is taken from the root when it exists there, else from assets/. The result may
    // name a missing file, so each reader checks for itself.
    if (*p.begin() == "assets" || fs::exists(direct)) return direct;
    return under_assets;
}

nlohmann::json read_asset_json(const AssetLibrary& assets, const std::string& path) {
    fs::path file = asset_file(assets, path);
    if (!fs::exists(file)) throw AssetError(path + ": no such file (looked for " + file.string() + ")");
    try {
        return read_json_file(file);
    } catch (const SceneError& e) {
        throw AssetError(e.what());
    }
}

std::vector<unsigned char> read_asset_bytes(const AssetLibrary& assets, const std::string& path) {
    fs::path file = asset_file(assets, path);
    std::ifstream in(file, std::ios::binary);
    if (!in) throw AssetError(path + ": no such file (looked for " + file.string() + ")");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace dh
