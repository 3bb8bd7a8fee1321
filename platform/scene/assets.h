#pragma once
// Assets referenced by path from scene data (clips, meshes, materials, textures, ...). Each kind
// registers one loader; the library caches what it loaded until the scene list changes.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>
#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/base/data_file.h"

namespace dh {

/// Base of everything loaded by path.
class Asset {
public:
    virtual ~Asset() = default;
    const std::string& path() const { return path_; }
    void set_path(std::string p) { path_ = std::move(p); }

private:
    std::string path_;
};

/// Each asset type names itself for messages: `template <> struct AssetKind<AudioClip> { ... }`.
template <class T>
struct AssetKind {
    static constexpr const char* name = T::kAssetKind;
};

/// Object descriptions that scene data instantiates by a key of an object description ("prefab",
/// "model"): a document in the scene format (`objects`, `add`, `set`, and `components` for the
/// instance itself), built by the one object builder. `path()` is the file named in messages.
class ObjectSource : public Asset {
public:
    static constexpr const char* kAssetKind = "object source";
    nlohmann::json doc;
};

/// A missing or unreadable asset; the message names the file and the problem.
struct AssetError : DataError {
    using DataError::DataError;
};

class AssetLibrary {
public:
    /// A loader receives the value from scene data (usually a path string relative to the
    /// asset root, or an inline description) and the library itself.
    using Loader = std::function<std::shared_ptr<Asset>(const nlohmann::json& value, AssetLibrary&)>;

    /// A library under `root`, with the loaders of the engine's own asset kinds (height maps).
    explicit AssetLibrary(std::filesystem::path root = {});

    const std::filesystem::path& root() const { return root_; }
    void set_root(std::filesystem::path root) { root_ = std::move(root); }
    /// The file of an asset path: "assets/x/y.png" or "x/y.png" (taken under assets/ unless it
    /// exists as given), under the asset root. Throws AssetError for an empty or absolute path
    /// and for one that climbs out with "..".
    std::filesystem::path resolve(const std::string& path) const;
    /// Reads and parses a JSON asset file; errors name the path and the problem.
    nlohmann::json read_json(const std::string& path) const;
    /// Reads a whole asset file; throws AssetError naming the path when it cannot.
    std::vector<unsigned char> read_bytes(const std::string& path) const;

    template <class T>
    void register_loader(std::function<std::shared_ptr<T>(const nlohmann::json&, AssetLibrary&)> fn) {
        loaders_[std::type_index(typeid(T))] = [fn](const nlohmann::json& v, AssetLibrary& lib) {
            return std::static_pointer_cast<Asset>(fn(v, lib));
        };
    }
    template <class T>
    bool has_loader() const {
        return loaders_.count(std::type_index(typeid(T))) != 0;
    }

    /// Loads (or returns the cached) asset of kind T. Throws AssetError.
    template <class T>
    std::shared_ptr<T> load(const nlohmann::json& value) {
        auto it = loaders_.find(std::type_index(typeid(T)));
        if (it == loaders_.end())
            throw AssetError(std::string("no loader for assets of kind ") + AssetKind<T>::name);
        std::string key = std::string(AssetKind<T>::name) + ":" + value.dump();
        if (auto c = cache_.find(key); c != cache_.end()) return std::static_pointer_cast<T>(c->second);
        auto asset = it->second(value, *this);
        if (asset->path().empty()) asset->set_path(value.is_string() ? value.get<std::string>() : value.dump());
        cache_[key] = asset;
        return std::static_pointer_cast<T>(asset);
    }

    /// Registers the loader of object sources named by `key` in object descriptions. The
    /// library has "prefab" (a prefab file, see docs/scene-format.md); the render module adds
    /// "model".
    using SourceLoader = std::function<std::shared_ptr<ObjectSource>(const nlohmann::json& value, AssetLibrary&)>;
    void register_object_source(const std::string& key, SourceLoader fn) { sources_[key] = std::move(fn); }
    const std::map<std::string, SourceLoader>& object_sources() const { return sources_; }
    /// Loads (or returns the cached) object source of `key` for `value`. Throws AssetError.
    std::shared_ptr<const ObjectSource> load_source(const std::string& key, const nlohmann::json& value);

    void clear_cache() { cache_.clear(); }

    /// Files read ahead of a load (off the frame loop): read_bytes and read_json take them from
    /// here instead of the disk until clear_prefetched(). Keys are files as resolve() gives them.
    void add_prefetched(const std::filesystem::path& file, std::vector<unsigned char> bytes);
    void add_prefetched_json(const std::filesystem::path& file, nlohmann::json doc);
    /// A file read ahead, or nullptr.
    const std::vector<unsigned char>* prefetched(const std::filesystem::path& file) const;
    const nlohmann::json* prefetched_json(const std::filesystem::path& file) const;
    void clear_prefetched();

    /// Work a background load's reader does with each JSON asset file it has read, on its own
    /// thread (the audio module renders sound recipes into its cache there, so the build on the
    /// frame loop finds them rendered). It must be safe to run beside the frame loop; whatever
    /// it throws is left for the load to meet again and report.
    using ReadAhead = std::function<void(const std::filesystem::path& file, const nlohmann::json& doc)>;
    void add_read_ahead(ReadAhead fn) { read_aheads_.push_back(std::move(fn)); }
    const std::vector<ReadAhead>& read_aheads() const { return read_aheads_; }

private:
    std::filesystem::path root_;
    std::map<std::type_index, Loader> loaders_;
    std::map<std::string, SourceLoader> sources_;
    std::map<std::string, std::shared_ptr<Asset>> cache_;
    std::map<std::filesystem::path, std::vector<unsigned char>> prefetched_;
    std::map<std::filesystem::path, nlohmann::json> prefetched_json_;
    std::vector<ReadAhead> read_aheads_;
};

}  // namespace dh
