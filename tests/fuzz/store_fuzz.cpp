// The preference store: whatever the file holds, opening it never crashes, a value written is read
// back after a flush, and what the store writes it reads again without a warning.

#include <cstdlib>
#include <filesystem>

#include "platform/base/log.h"
#include "platform/base/preferences.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove_all(dh::fuzz::scratch() / "store", ec);
    auto file = dh::fuzz::write_input("store/prefs.json", data, size);
    dh::Log log;
    log.set_stderr(false);
    {
        dh::Preferences p(file, &log);
        p.set_int("doorone", 1);
        p.set_float("breather_sound", 0.3f);
        if (!p.flush()) std::abort();
    }
    const std::size_t warnings = log.lines().size();
    dh::Preferences again(file, &log);
    if (again.get_int("doorone") != 1 || again.get_float("breather_sound") != 0.3f) std::abort();
    if (log.lines().size() != warnings) std::abort();  // a file the store wrote reads cleanly
    return 0;
}
