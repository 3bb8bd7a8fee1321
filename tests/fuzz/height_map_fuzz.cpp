// Height maps, from a file and inline.

#include "platform/base/data_file.h"
#include "platform/scene/height_map.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static dh::AssetLibrary assets(dh::fuzz::scratch());
    dh::fuzz::write_input("assets/terrain/fuzz.json", data, size);
    // Each input is written to the same path, so a map cached from the previous one would be
    // tested instead.
    assets.clear_cache();
    try {
        dh::load_height_map(nlohmann::json("terrain/fuzz.json"), assets);
    } catch (const dh::DataError&) {}
    // A separate try, so that a refusal of the file form does not skip the inline form.
    try {
        dh::load_height_map(dh::parse_json(dh::fuzz::text(data, size), "inline"), assets);
    } catch (const dh::DataError&) {}
    return 0;
}
