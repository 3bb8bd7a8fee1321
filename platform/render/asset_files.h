#pragma once
// Finding and reading the files behind asset paths of scene data.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/scene/assets.h"

namespace dh {

/// The file of an asset path: "assets/x/y.png" or "x/y.png" (taken under assets/), relative to
/// the asset root. Throws AssetError for absolute paths and paths that climb out with "..".
std::filesystem::path asset_file(const AssetLibrary& assets, const std::string& path);
/// Reads and parses a JSON asset file; errors name the path and the problem.
nlohmann::json read_asset_json(const AssetLibrary& assets, const std::string& path);
/// Reads a whole file; throws AssetError naming the path when it cannot.
std::vector<unsigned char> read_asset_bytes(const AssetLibrary& assets, const std::string& path);

}  // namespace dh
