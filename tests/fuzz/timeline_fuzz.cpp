// Input timelines.

#include <string>

#include "platform/app/register_all.h"
#include "platform/app/timeline.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The comma expression calls register_all and yields true; as a static's initialiser it runs
    // for the first input only.
    static bool registered = (dh::register_all(), true);
    (void)registered;
    try {
        dh::Timeline::parse(std::string(dh::fuzz::text(data, size)), "timeline.json");
    } catch (const dh::TimelineError&) {}
    return 0;
}
