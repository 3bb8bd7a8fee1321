#pragma once
// The one object-description builder. Scene files, variants (`base`, `add`, `set`), prefab
// instances, model node trees and the tests' fixture lists all describe objects in the scene
// format (docs/scene-format.md) and are built here; template copies are made here too. Building
// is two passes: every object and field first, then every reference once all objects exist.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/scene/object_path.h"

namespace dh {

class World;
class Scene;
class SceneObject;

class ObjectBuilder {
public:
    /// Builds into `scene`; nothing runs a hook until the caller makes the scene live.
    ObjectBuilder(World& world, Scene& scene);
    ~ObjectBuilder();
    ObjectBuilder(const ObjectBuilder&) = delete;
    ObjectBuilder& operator=(const ObjectBuilder&) = delete;

    /// A scene file and its `base` chain (up to 8 files deep). Throws SceneError.
    void build_file(const std::filesystem::path& file);
    /// The same in steps: `start_file` sets the build up, each `step` goes on with it until it
    /// is over (true) or `pause`, asked before each object, says to stop there (false). The
    /// objects, their order and their fields are those of `build_file`. Throws SceneError.
    void start_file(const std::filesystem::path& file);
    bool step(const std::function<bool()>& pause);
    /// A parsed scene document; `label` names it in messages and a `base` is looked up in `dir`.
    void build_document(const nlohmann::json& doc, const std::string& label, const std::filesystem::path& dir);
    /// A list of object descriptions, added at the scene root.
    void build_list(const nlohmann::json& objects, const std::string& label);
    /// Resolves every reference of everything built so far. Throws SceneError.
    void resolve();

private:
    struct File;
    struct Pass;
    std::unique_ptr<Pass> pass_;
};

/// A deep copy of `original`, not yet in any scene: names, switches, placements (local) and
/// every component's fields; references that pointed into the original point into the copy.
std::unique_ptr<SceneObject> copy_object_tree(const SceneObject& original, Scene& scene);

}  // namespace dh
