/*
 * Gives the fuzz targets a scratch folder, one shared world and a check for objects left behind. A
 * target notes the live count, writes its input under the folder, builds from it, lets the result
 * go and then has the count compared. Folder and world are made on first use and serve every later
 * input of the process.
 */
#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/app/register_all.h"
#include "platform/app/runner.h"
#include "platform/scene/handle.h"
#include "platform/scene/world.h"

namespace dh::fuzz {

namespace fs = std::filesystem;

namespace {

struct Scratch {
    fs::path path;
    Scratch() {
        // The process id keeps fuzzers that run side by side out of each other's folders.
        path = fs::temp_directory_path() / ("dh-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~Scratch() {
        // With an error code, a failed removal is ignored; an exception thrown from a destructor
        // would end the process.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

}  // namespace

const fs::path& scratch() {
    static Scratch s;
    return s.path;
}

fs::path write_input(const std::string& name, const std::uint8_t* data, std::size_t size) {
    fs::path p = scratch() / name;
    // The name may contain folders, as in "assets/terrain/fuzz.json".
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return p;
}

World& scene_world(bool with_assets) {
    // The lambda runs once, so the first call's with_assets holds for the whole process. The world
    // is never deleted.
    static World* w = [with_assets] {
        register_all();
        auto* made = new World();
        made->log().set_stderr(false);
        RunOptions options;
        install_modules(*made, options);
        const fs::path root = scratch() / "data";
        fs::create_directories(root / "scenes");
        if (with_assets) fs::copy(DH_SOURCE_DIR "/assets", root / "assets", fs::copy_options::recursive);
        // Without the copy this leaves an empty assets folder; after the copy it changes nothing.
        fs::create_directories(root / "assets");
        made->scenes().set_data_root(root);
        return made;
    }();
    return *w;
}

std::size_t live_objects() { return ObjectTable::live_count(); }

void expect_objects_gone(std::size_t before, const char* target) {
    const std::size_t now = live_objects();
    if (now == before) return;
    // The difference is signed because the count may also have fallen.
    std::fprintf(stderr, "%s: the input left %zd objects alive after it\n", target,
                 static_cast<std::ptrdiff_t>(now) - static_cast<std::ptrdiff_t>(before));
    std::abort();
}

}  // namespace dh::fuzz
