// Sound recipes.

#include "platform/audio/synth.h"
#include "platform/base/data_file.h"
#include "platform/scene/assets.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        // Parsing and synthesis share one try, so a DataError from either counts as a refusal, not
        // a finding.
        dh::synthesize(dh::parse_json(dh::fuzz::text(data, size), "recipe.json"), "recipe.json");
    } catch (const dh::DataError&) {}
    return 0;
}
