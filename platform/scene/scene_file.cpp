/*
 * Turns scene files, parsed documents and object lists into scene objects through ObjectBuilder.
 * Each path first builds the objects and then calls resolve() once, after the last object exists.
 * SceneBuild spreads the same work over several step() calls.
 */
#include "platform/scene/scene_file.h"

#include "platform/base/data_file.h"
#include "platform/scene/object_builder.h"
#include "platform/scene/scene.h"
#include "platform/scene/world.h"

namespace dh {

namespace fs = std::filesystem;
using nlohmann::json;

json read_json_file(const fs::path& file) {
    try {
        return read_json_data(file);
    } catch (const DataError& e) {
        // Rethrown as SceneError, so callers that catch only that type also see read and parse
        // failures.
        throw SceneError(e.what());
    }
}

std::unique_ptr<Scene> build_scene(World& world, const fs::path& file, std::string name, int index) {
    auto scene = std::make_unique<Scene>(world, std::move(name), file.string(), index);
    ObjectBuilder builder(world, *scene);
    builder.build_file(file);
    builder.resolve();
    return scene;
}

SceneBuild::SceneBuild(World& world, const fs::path& file, std::string name, int index)
    : scene_(std::make_unique<Scene>(world, std::move(name), file.string(), index)),
      builder_(std::make_unique<ObjectBuilder>(world, *scene_)) {
    builder_->start_file(file);
}

// Defined here, where ObjectBuilder is a complete type, as its unique_ptr needs for deletion.
SceneBuild::~SceneBuild() = default;

// Moves the scene out, so a second call returns null.
std::unique_ptr<Scene> SceneBuild::take() { return std::move(scene_); }

bool SceneBuild::step(const std::function<bool()>& pause) {
    // A false result leaves the builder in place, and the next call continues with it.
    if (!builder_->step(pause)) return false;
    builder_->resolve();
    return true;
}

std::unique_ptr<Scene> build_scene(World& world, const json& doc, const std::string& label, std::string name) {
    auto scene = std::make_unique<Scene>(world, std::move(name), label, -1);
    ObjectBuilder builder(world, *scene);
    builder.build_document(doc, label, world.scenes().data_root() / "scenes");
    builder.resolve();
    return scene;
}

// A build or resolve error throws before the first root moves, so the target scene gains no
// objects from a failed list.
void build_objects(World& world, Scene& scene, const json& objects, const std::string& file_label) {
    // Build off-stage, so that no hook runs before every field and reference is set.
    Scene staging(world, "staging");
    ObjectBuilder builder(world, staging);
    builder.build_list(objects, file_label);
    builder.resolve();
    while (!staging.roots().empty()) scene.adopt_root(staging.release_root(*staging.roots().front()));
}

}  // namespace dh
