#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/base/log.h"
#include "platform/base/preferences.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

std::string read(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(Preferences, MissingKeysReadAsZeroAndTypesDoNotMix) {
    Preferences p;
    EXPECT_EQ(p.get_int("doorone"), 0);
    EXPECT_EQ(p.get_float("breather_sound"), 0.0f);
    p.set_float("breather_sound", 0.3f);
    p.set_int("llave", 1);
    EXPECT_EQ(p.get_float("breather_sound"), 0.3f);
    EXPECT_EQ(p.get_int("llave"), 1);
    EXPECT_EQ(p.get_int("breather_sound"), 0);  // a float key is not an integer
    p.set_int("llave", 0);
    EXPECT_EQ(p.get_int("llave"), 0);
}

TEST(Preferences, ValuesOutliveTheStoreExactly) {
    TempDir dir;
    auto file = dir / "sub" / "prefs.json";
    {
        Preferences p(file);
        p.set_float("breather_sound", 0.1f);
        p.set_int("doorone", 1);
        p.set_int("negative", -2147483647 - 1);
        EXPECT_TRUE(p.flush());
    }
    Preferences again(file);
    EXPECT_EQ(again.get_float("breather_sound"), 0.1f);
    EXPECT_EQ(again.get_int("doorone"), 1);
    EXPECT_EQ(again.get_int("negative"), -2147483647 - 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "sub" / "prefs.json.tmp"));
}

TEST(Preferences, UnflushedWritesStayInMemoryOnly) {
    TempDir dir;
    auto file = dir / "prefs.json";
    Preferences p(file);
    p.set_int("spiders", 1);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(p.dirty());
    p.flush();
    EXPECT_FALSE(p.dirty());
    EXPECT_NE(read(file).find("\"spiders\": 1"), std::string::npos);
}

class CorruptFile : public ::testing::TestWithParam<const char*> {};

TEST_P(CorruptFile, IsKeptAsideAndTheStoreStartsEmpty) {
    TempDir dir;
    auto file = dir / "prefs.json";
    std::ofstream(file) << GetParam();
    Log log;
    log.set_stderr(false);
    Preferences p(file, &log);
    EXPECT_EQ(p.get_int("doorone"), 0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
    EXPECT_NE(log.lines()[0].text.find(file.string()), std::string::npos);
    EXPECT_EQ(read(dir / "prefs.json.corrupt"), GetParam());
    // The next write makes a sound file again.
    p.set_int("doorone", 1);
    p.flush();
    EXPECT_EQ(Preferences(file).get_int("doorone"), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, CorruptFile,
                         ::testing::Values("{\"ints\": {\"doorone\": ", "[1, 2]", "{\"ints\": {\"doorone\": \"one\"}}",
                                           "{\"floats\": 3}", "\x01\x02garbage"));

TEST(Preferences, TheWorldFlushesAtTheEndOfTheFrame) {
    TempDir dir;
    auto file = dir / "prefs.json";
    TestWorld tw(0.02, file);
    tw.load(R"({"objects": []})");
    tw->prefs().set_int("papercloud", 1);
    EXPECT_FALSE(std::filesystem::exists(file));
    tw.step();
    EXPECT_EQ(Preferences(file).get_int("papercloud"), 1);
}

TEST(Preferences, DefaultPlaceFollowsXdgDataHome) {
    const char* old = std::getenv("XDG_DATA_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
    EXPECT_EQ(Preferences::default_path(), std::filesystem::path("/tmp/xdg-test/dreadhouse/prefs.json"));
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace dh::test
