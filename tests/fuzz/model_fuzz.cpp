// glTF models: the input is a .glb (when it starts with the binary magic) or a .gltf file,
// placed by a fixed scene as a node tree and as one merged mesh with mesh colliders, and its
// instance then copied as a template copy is.

#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/scene/object.h"
#include "platform/scene/object_builder.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/world.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

dh::World& world() {
    static dh::World* w = [] {
        dh::World& made = dh::fuzz::scene_world(false);
        std::filesystem::create_directories(dh::fuzz::scratch() / "data" / "assets" / "models");
        return &made;
    }();
    return *w;
}

const nlohmann::json& placing_scene(bool binary) {
    static const auto make = [](const char* file) {
        return nlohmann::json{{"objects",
                               {{{"name", "Tree"}, {"model", std::string("models/") + file}},
                                {{"name", "Merged"},
                                 {"model", {{"path", std::string("models/") + file}, {"merge", true}, {"collider", "mesh"}}}}}}};
    };
    static const nlohmann::json glb = make("fuzz.glb"), gltf = make("fuzz.gltf");
    return binary ? glb : gltf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dh::World& w = world();
    const std::size_t before = dh::fuzz::live_objects();
    const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    dh::fuzz::write_input(binary ? "data/assets/models/fuzz.glb" : "data/assets/models/fuzz.gltf", data, size);
    try {
        auto scene = dh::build_scene(w, placing_scene(binary), "scenes/fuzz.json", "fuzz");
        for (const auto& root : scene->roots()) dh::copy_object_tree(*root, *scene);
    } catch (const dh::SceneError&) {}
    w.assets().clear_cache();
    dh::fuzz::expect_objects_gone(before, "model");
    return 0;
}
