// The test programs' entry: every test draws offscreen, hears through OpenAL's null device and
// keeps the software rasteriser to two threads, unless the caller's environment says otherwise.
// Set here rather than as CTest properties so a program run by hand behaves the same.
//
// Leak checking is on in the sanitizer build. The only leaks it forgives are the GL driver's and
// the window system connection's, named by library below.

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define DH_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DH_LEAK_CHECKS 1
#endif
#endif

#ifdef DH_LEAK_CHECKS
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\n"
           "leak:kms_swrast_dri.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libglapi.so\n"
           // The window system's connection that SDL opens for the X11 window and never frees.
           "leak:libdbus-1.so\n";
}

// Libraries stay loaded for the whole run, so that the frames of what they allocated can still be
// named when the leak check runs at exit (an unloaded library's frames cannot, nor suppressed).
extern "C" int dlclose(void*) { return 0; }
#endif

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    // Mesa's shader cache writes from a thread of its own; the leak check at exit sometimes
    // crashes while that thread is about (and the tests should not read a cache of earlier runs).
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
