// Looking for a sound device prints nothing of the sound libraries' own: without a sound card
// the game says so in one warning line.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/test_world.h"

namespace dh::test {
namespace {

TEST(QuietProbe, ALaunchWithTheSystemsSoundSetUpPrintsAtMostOneWarning) {
    const std::filesystem::path game = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "dreadhouse";
    if (!std::filesystem::exists(game)) GTEST_SKIP() << "no game binary at " << game;
    TempDir dir;
    std::filesystem::create_directories(dir / "scenes");
    std::ofstream(dir / "scenes" / "project.json") << R"({"scenes": [{"index": 0, "name": "menu", "file": "menu.json"}]})";
    std::ofstream(dir / "scenes" / "menu.json") << R"({"objects": [{"name": "A"}]})";
    // The real sound set-up of the machine, not the test programs' null driver.
    const std::string command = "env -u ALSOFT_DRIVERS " + game.string() + " run --frames 2 --data " + dir.path().string() +
                                " --prefs " + (dir / "prefs.json").string() + " 2> " + (dir / "err.txt").string() +
                                " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir / "err.txt");
    int warnings = 0;
    for (std::string line; std::getline(in, line);) {
        EXPECT_EQ(line.find("ALSA"), std::string::npos) << line;
        EXPECT_EQ(line.find("AL lib"), std::string::npos) << line;
        if (line.find("warning:") != std::string::npos) ++warnings;
    }
    EXPECT_LE(warnings, 1);
}

}  // namespace
}  // namespace dh::test
