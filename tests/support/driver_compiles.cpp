#include "tests/support/driver_compiles.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_mutex;
std::vector<std::string> g_modules;  // the names of the modules begun, in order

using CreateModule = void* (*)(const char*, void*);
constexpr const char* kCreateModule = "LLVMModuleCreateWithNameInContext";

/// LLVM's own entry: the next definition after this program's, else the loaded LLVM library's.
CreateModule real_create_module() {
    if (void* f = dlsym(RTLD_NEXT, kCreateModule)) return reinterpret_cast<CreateModule>(f);
    void* found = nullptr;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            if (!info->dlpi_name || !std::strstr(info->dlpi_name, "libLLVM")) return 0;
            if (void* lib = dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD))
                *static_cast<void**>(out) = dlsym(lib, kCreateModule);
            return *static_cast<void**>(out) ? 1 : 0;
        },
        &found);
    return reinterpret_cast<CreateModule>(found);
}

}  // namespace

// The driver calls this for every module it compiles (exported from the test programs by the
// linker, see tests/CMakeLists.txt); it is noted and handed on to LLVM.
extern "C" void* LLVMModuleCreateWithNameInContext(const char* name, void* context) {
    static const CreateModule real = real_create_module();
    if (!real) {
        std::fprintf(stderr, "driver_compiles: %s called but not found in a loaded LLVM library\n", kCreateModule);
        std::abort();
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_modules.emplace_back(name ? name : "");
    }
    return real(name, context);
}

namespace dh::test {

long driver_compiles(const char* kind) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!kind) return static_cast<long>(g_modules.size());
    long n = 0;
    for (const std::string& m : g_modules) n += m.rfind(kind, 0) == 0 ? 1 : 0;
    return n;
}

}  // namespace dh::test
