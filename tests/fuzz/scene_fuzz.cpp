// Scene files: the input is a scene that may name "base.json" (a small seed scene copied beside it)
// as its variant base, loaded with every component kind and asset loader installed.

#include <filesystem>

#include "platform/scene/scene.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/world.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

dh::World& world() {
    static dh::World* w = [] {
        dh::World& made = dh::fuzz::scene_world(true);
        std::filesystem::copy_file(DH_SOURCE_DIR "/tests/fuzz/seeds/scene/room.json",
                                   dh::fuzz::scratch() / "data" / "scenes" / "base.json");
        return &made;
    }();
    return *w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dh::World& w = world();
    const std::size_t before = dh::fuzz::live_objects();
    auto file = dh::fuzz::write_input("data/scenes/fuzz.json", data, size);
    try {
        auto scene = dh::build_scene(w, file, "fuzz", -1);
    } catch (const dh::SceneError&) {}
    w.assets().clear_cache();
    dh::fuzz::expect_objects_gone(before, "scene");
    return 0;
}
