// The test programs' entry: every test draws offscreen, hears through OpenAL's null device and
// keeps the software rasteriser to two threads, unless the caller's environment says otherwise.
// Set here rather than as CTest properties so a program run by hand behaves the same.

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
