#include "platform/scene/scene_file.h"

#include <fstream>
#include <sstream>

#include "platform/scene/object_builder.h"
#include "platform/scene/scene.h"
#include "platform/scene/world.h"

namespace dh {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string line_col(const std::string& text, std::size_t byte) {
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return std::to_string(line) + ":" + std::to_string(col);
}

}  // namespace

json read_json_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw SceneError(file.string() + ": cannot be opened");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        // Keep the parser's own words, without its error code and position prefix.
        if (auto at = what.find("column "); at != std::string::npos)
            if (auto colon = what.find(": ", at); colon != std::string::npos) what = what.substr(colon + 2);
        throw SceneError(file.string() + ":" + line_col(text, e.byte > 0 ? e.byte - 1 : 0) + ": malformed JSON: " + what);
    }
}

std::unique_ptr<Scene> build_scene(World& world, const fs::path& file, std::string name, int index) {
    auto scene = std::make_unique<Scene>(world, std::move(name), file.string(), index);
    ObjectBuilder builder(world, *scene);
    builder.build_file(file);
    builder.resolve();
    return scene;
}

std::unique_ptr<Scene> build_scene(World& world, const json& doc, const std::string& label, std::string name) {
    auto scene = std::make_unique<Scene>(world, std::move(name), label, -1);
    ObjectBuilder builder(world, *scene);
    builder.build_document(doc, label, world.scenes().data_root() / "scenes");
    builder.resolve();
    return scene;
}

void build_objects(World& world, Scene& scene, const json& objects, const std::string& file_label) {
    // Build off-stage, so that no hook runs before every field and reference is set.
    Scene staging(world, "staging");
    ObjectBuilder builder(world, staging);
    builder.build_list(objects, file_label);
    builder.resolve();
    while (!staging.roots().empty()) scene.adopt_root(staging.release_root(*staging.roots().front()));
}

}  // namespace dh
