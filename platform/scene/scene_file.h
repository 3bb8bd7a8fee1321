#pragma once
// Reading scene files (the format is described in docs/scene-format.md).

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/base/data_file.h"

namespace dh {

class World;
class Scene;

/// A scene file that cannot be loaded; the message names the file, the place and the problem.
struct SceneError : DataError {
    using DataError::DataError;
};

/// Reads a JSON data file through the checked reader; throws SceneError with the line and column.
nlohmann::json read_json_file(const std::filesystem::path& file);

/// Builds a scene from its file, not yet running: no hook has run. Throws SceneError.
std::unique_ptr<Scene> build_scene(World& world, const std::filesystem::path& file, std::string name, int index);

class ObjectBuilder;

/// The same build in steps, for a background load's frames: the objects, their order and their
/// fields are those of `build_scene`.
class SceneBuild {
public:
    SceneBuild(World& world, const std::filesystem::path& file, std::string name, int index);
    ~SceneBuild();
    /// Goes on with the build until it is over (true) or `pause`, asked before each object,
    /// says to stop there (false). Throws SceneError.
    bool step(const std::function<bool()>& pause);
    /// The built scene, once `step` returned true.
    std::unique_ptr<Scene> take();

private:
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<ObjectBuilder> builder_;  // after the scene, so a build stopped half-way goes first
};

/// Builds a scene from a parsed document (`label` names it in messages; a "base" is looked up
/// under the data root's scenes/). Throws SceneError.
std::unique_ptr<Scene> build_scene(World& world, const nlohmann::json& doc, const std::string& label, std::string name);

/// Builds scene-data objects (an array of object descriptions) as children of `parent`, or
/// at the root of `scene`; used by tests and tools. Throws SceneError.
void build_objects(World& world, Scene& scene, const nlohmann::json& objects, const std::string& file_label);

}  // namespace dh
