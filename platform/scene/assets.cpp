/*
 * Turns asset paths into files under the data folder and loads JSON, bytes and object sources from
 * them. Reads go through resolve(), then try the prefetched contents, then the disk. Object
 * sources are built by a loader registered under a key and cached, so repeated requests share one
 * object. Failed reads surface as AssetError.
 */
#include "platform/scene/assets.h"

#include <fstream>
#include <iterator>

#include "platform/scene/height_map.h"
#include "platform/scene/scene_file.h"

namespace dh {

namespace fs = std::filesystem;

namespace {

// Reads the prefab's JSON through the library, so prefetched documents serve here too.
std::shared_ptr<ObjectSource> load_prefab(const nlohmann::json& value, AssetLibrary& assets) {
    if (!value.is_string()) throw AssetError("a prefab is named by its file path, got " + value.dump());
    auto prefab = std::make_shared<ObjectSource>();
    prefab->set_path(value.get<std::string>());
    prefab->doc = assets.read_json(prefab->path());
    if (!prefab->doc.is_object()) throw AssetError(prefab->path() + ": /: a prefab file must hold a JSON object");
    return prefab;
}

}  // namespace

AssetLibrary::AssetLibrary(fs::path root) : root_(std::move(root)) {
    register_loader<HeightMap>(&load_height_map);
    register_object_source("prefab", &load_prefab);
}

std::shared_ptr<const ObjectSource> AssetLibrary::load_source(const std::string& key, const nlohmann::json& value) {
    auto it = sources_.find(key);
    if (it == sources_.end()) throw AssetError("no loader for object sources \"" + key + "\"");
    // The key includes the value's JSON text: the prefab a.json is cached as source
    // prefab:"a.json", quotes included.
    std::string cache_key = "source " + key + ":" + value.dump();
    if (auto c = cache_.find(cache_key); c != cache_.end()) return std::static_pointer_cast<ObjectSource>(c->second);
    std::shared_ptr<ObjectSource> source = it->second(value, *this);
    if (source->path().empty()) source->set_path(value.is_string() ? value.get<std::string>() : value.dump());
    // Stored after the loader succeeds; one that throws leaves no entry behind.
    cache_[cache_key] = source;
    return source;
}

// Returns a path that may not exist, so the readers check for themselves.
fs::path AssetLibrary::resolve(const std::string& path) const {
    fs::path p(path);
    if (path.empty()) throw AssetError("an asset path is empty");
    if (p.is_absolute()) throw AssetError(path + ": asset paths are relative to the data folder");
    // Compares whole path parts, so a name such as a..b is allowed.
    for (const auto& part : p)
        if (part == "..") throw AssetError(path + ": asset paths cannot leave the data folder");
    fs::path direct = root_ / p;
    std::error_code ec;  // a name the file system cannot even look up (too long) is not there
    // For rooms/a.json the root is tried first, then its assets folder. A path that already starts
    // with assets is never given a second one.
    if (*p.begin() == "assets" || fs::exists(direct, ec)) return direct;
    return root_ / "assets" / p;
}

nlohmann::json AssetLibrary::read_json(const std::string& path) const {
    fs::path file = resolve(path);
    // Comes before the disk check, so a prefetched document needs no file there.
    if (const nlohmann::json* doc = prefetched_json(file)) return *doc;
    std::error_code ec;
    if (!fs::exists(file, ec)) throw AssetError(path + ": no such file (looked for " + file.string() + ")");
    try {
        return read_json_data(file);
    } catch (const DataError& e) {
        // Rethrown so that callers have one error type to catch.
        throw AssetError(e.what());
    }
}

std::vector<unsigned char> AssetLibrary::read_bytes(const std::string& path) const {
    fs::path file = resolve(path);
    if (const auto* bytes = prefetched(file)) return *bytes;
    std::error_code ec;
    if (!fs::exists(file, ec)) throw AssetError(path + ": no such file (looked for " + file.string() + ")");
    try {
        return read_binary_file(file, limits::kBinaryFileBytes, path);
    } catch (const DataError& e) {
        throw AssetError(e.what());
    }
}

void AssetLibrary::add_prefetched(const fs::path& file, std::vector<unsigned char> bytes) {
    // The key must be spelled as resolve() returns it, since the look-up compares paths, not
    // files.
    prefetched_[file] = std::move(bytes);
}

void AssetLibrary::add_prefetched_json(const fs::path& file, nlohmann::json doc) { prefetched_json_[file] = std::move(doc); }

// The pointer leads into the map and dies with clear_prefetched(); read_bytes() returns a copy.
const std::vector<unsigned char>* AssetLibrary::prefetched(const fs::path& file) const {
    auto it = prefetched_.find(file);
    return it == prefetched_.end() ? nullptr : &it->second;
}

const nlohmann::json* AssetLibrary::prefetched_json(const fs::path& file) const {
    auto it = prefetched_json_.find(file);
    return it == prefetched_json_.end() ? nullptr : &it->second;
}

void AssetLibrary::clear_prefetched() {
    prefetched_.clear();
    prefetched_json_.clear();
}

}  // namespace dh
