// Input bindings.

#include <string>

#include "platform/input/bindings.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        // The bytes are parsed from memory, with no file written; an exception other than
        // BindingsError escapes and ends the run.
        dh::InputBindings::parse(std::string(dh::fuzz::text(data, size)), "bindings.json");
    } catch (const dh::BindingsError&) {}
    return 0;
}
