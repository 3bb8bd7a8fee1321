// Prefab files: the input is a prefab (assets/prefabs/fuzz.json beside the shipped prefabs, which
// it may place in turn), placed twice by a fixed scene, once with an override and once as an
// inactive template; every built instance is then copied as a template copy is.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/scene/object.h"
#include "platform/scene/object_builder.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/world.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

dh::World& world() { return dh::fuzz::scene_world(true); }

// The overrides touch only the instances themselves, so that every prefab gets as far as its
// parts; "Sounds" is a scene object that the prefab's references may name.
const nlohmann::json& placing_scene() {
    static const nlohmann::json doc = nlohmann::json::parse(R"({"objects": [
        {"name": "Sounds", "components": [{"type": "AudioSource"}]},
        {"name": "A", "prefab": "prefabs/fuzz.json", "position": [1, 0, 2], "rotation": [0, 90, 0],
         "set": [{"object": ".", "tag": "Placed"}]},
        {"name": "B", "prefab": "prefabs/fuzz.json", "active": false, "scale": [2, 2, 2],
         "set": [{"object": ".", "layer": 2}]}
    ]})");
    return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dh::World& w = world();
    const std::size_t before = dh::fuzz::live_objects();
    dh::fuzz::write_input("data/assets/prefabs/fuzz.json", data, size);
    try {
        auto scene = dh::build_scene(w, placing_scene(), "scenes/fuzz.json", "fuzz");
        for (const auto& root : scene->roots()) dh::copy_object_tree(*root, *scene);
    } catch (const dh::SceneError&) {}
    w.assets().clear_cache();
    dh::fuzz::expect_objects_gone(before, "prefab");
    return 0;
}
