/*
 * Checks the store of integers and floats that the game keeps between runs as a JSON file. Values
 * are set in memory and reach the disk with flush(), so the tests write through one Preferences,
 * open another on the same path and compare. Damage is handled at two levels: a file that cannot
 * be parsed is moved aside whole, a single bad value is set aside within the file. Further tests
 * cover two stores open on one file, a FIFO in its place, and the flush that a world makes at the
 * end of a frame.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/base/preferences.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

// Whole contents of the file as text. A missing file reads as an empty string, so tests that care
// check for existence separately.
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
    // The folder "sub" does not exist yet; flush() has to create it.
    auto file = dir / "sub" / "prefs.json";
    {
        Preferences p(file);
        p.set_float("breather_sound", 0.1f);
        p.set_int("doorone", 1);
        // The lowest int, written as a sum because 2147483648 does not fit an int before the minus
        // sign is applied.
        p.set_int("negative", -2147483647 - 1);
        EXPECT_TRUE(p.flush());
    }
    Preferences again(file);
    // Exact comparison: 0.1f has to come back from its decimal text as the very same float.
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

// The parameter is the complete text of a store that cannot be read.
class CorruptFile : public ::testing::TestWithParam<const char*> {};

TEST_P(CorruptFile, IsKeptAsideAndTheStoreStartsEmpty) {
    TempDir dir;
    auto file = dir / "prefs.json";
    std::ofstream(file) << GetParam();
    Log log;
    log.set_stderr(false);
    Preferences p(file, &log);
    EXPECT_EQ(p.get_int("doorone"), 0);
    // Exactly one warning, asserted before lines()[0] is used.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
    EXPECT_NE(log.lines()[0].text.find(file.string()), std::string::npos);
    auto copies = corrupt_copies(dir.path(), "prefs.json");
    ASSERT_EQ(copies.size(), 1u);
    // The copy must hold the damaged text unchanged, so that nothing in it is lost.
    EXPECT_EQ(read(copies[0]), GetParam());
    EXPECT_NE(log.lines()[0].text.find("kept as " + copies[0].string()), std::string::npos) << log.lines()[0].text;
    // The next write makes a sound file again.
    p.set_int("doorone", 1);
    p.flush();
    EXPECT_EQ(Preferences(file).get_int("doorone"), 1);
}

TEST(CorruptFiles, EachIsKeptUnderANameOfItsOwn) {
    // Three corruptions within a second or two: none overwrites another, the oldest sorts first.
    TempDir dir;
    auto file = dir / "prefs.json";
    Log log;
    log.set_stderr(false);
    for (const char* text : {"first {", "second {", "third {"}) {
        std::ofstream(file) << text;
        // Each pass opens the store, which moves the corrupt file away, so the next pass writes a
        // new file under the same name.
        Preferences p(file, &log);
        EXPECT_EQ(p.get_int("doorone"), 0);
    }
    auto copies = corrupt_copies(dir.path(), "prefs.json");
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(read(copies[0]), "first {");
    EXPECT_EQ(read(copies[1]), "second {");
    EXPECT_EQ(read(copies[2]), "third {");
    // Opening and closing a store that was never written to does not create the file again.
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(CorruptFiles, OneThatCannotBeKeptAsideIsSaidSoAndNeverWrittenOver) {
    // A name so long that the dated copy's name is refused (ENAMETOOLONG), while the store's own
    // temporary and lock files still fit.
    TempDir dir;
    // The name has 236 + 5 = 241 characters, and common file systems allow 255. ".corrupt-" brings
    // it to 250, which leaves too little room for the date.
    auto file = dir / (std::string(236, 'p') + ".json");
    std::ofstream(file) << "{ half a store";
    Log log;
    log.set_keep_lines(true);
    log.set_stderr(false);
    Preferences p(file, &log);
    EXPECT_EQ(p.get_int("doorone"), 0);
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string& warning = log.lines()[0].text;
    EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
    EXPECT_NE(warning.find(file.string() + " is corrupt ("), std::string::npos) << warning;
    EXPECT_NE(warning.find("could not be kept aside as " + file.string() + ".corrupt-"), std::string::npos) << warning;
    EXPECT_NE(warning.find("File name too long"), std::string::npos) << warning;
    EXPECT_NE(warning.find("left as it is"), std::string::npos) << warning;
    EXPECT_EQ(warning.find("; kept as"), std::string::npos) << warning;
    // The game plays on from memory; the file, the only copy, stays as it was.
    p.set_int("doorone", 1);
    // Since the damaged file could not be moved away, writing would destroy its only copy. flush()
    // refuses and says so with false, while the value stays readable in memory.
    EXPECT_FALSE(p.flush());
    EXPECT_EQ(p.get_int("doorone"), 1);
    EXPECT_EQ(read(file), "{ half a store");
    // The refused flush adds no second warning.
    EXPECT_EQ(log.lines().size(), 1u);
}

// A file cut off in the middle, a list where an object is expected, plain garbage, an empty file,
// and one with both an oversized number and a wrong bracket. The last must count as corrupt as a
// whole, even though an oversized number alone would only be set aside.
INSTANTIATE_TEST_SUITE_P(Table, CorruptFile,
                         ::testing::Values("{\"ints\": {\"doorone\": ", "[1, 2]", "\x01\x02garbage", "", "{\"a\": 1e999 ]"));

// A value the store cannot hold is set aside by itself, with a warning naming its key; the other
// keys load, and the bad value is kept in the file rather than dropped.
struct BadValue {
    // The complete text of the store, valid JSON apart from the one value.
    const char* file;
    // The name the warning must quote; it is "floats" where the whole section has the wrong type.
    const char* key;
};

class BadValueFile : public ::testing::TestWithParam<BadValue> {};

TEST_P(BadValueFile, SetsAsideOnlyThatValue) {
    TempDir dir;
    auto file = dir / "prefs.json";
    std::ofstream(file) << GetParam().file;
    Log log;
    log.set_stderr(false);
    {
        Preferences p(file, &log);
        EXPECT_EQ(p.get_int("doorone"), 1);
        // Covers all rows at once: the bad key reads as zero, and so does the other one, which is
        // absent or lost with its section.
        EXPECT_EQ(p.get_float("breather_sound") + p.get_int("llave"), 0.0f);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].text.find(std::string("\"") + GetParam().key + "\""), std::string::npos)
            << log.lines()[0].text;
        EXPECT_TRUE(corrupt_copies(dir.path(), "prefs.json").empty());
        // A write to an unrelated key, so that the flush rewrites the file and the set-aside value
        // has to survive it.
        p.set_int("spiders", 1);
        ASSERT_TRUE(p.flush());
    }
    auto doc = nlohmann::json::parse(read(file));
    EXPECT_EQ(doc["ints"]["doorone"], 1);
    EXPECT_TRUE(doc.contains("set_aside")) << doc.dump();
    // The JSON library writes infinity as null, so a null here would mean that the original number
    // was lost.
    EXPECT_EQ(read(file).find("null"), std::string::npos);
    // Read again, the set-aside value is not warned about twice; writing the key replaces it.
    Preferences again(file, &log);
    EXPECT_EQ(log.lines().size(), 1u);
    // Both keys are written because the bad one differs from row to row; a good value for it must
    // clear the entry set aside.
    again.set_int("llave", 1);
    again.set_float("breather_sound", 0.5f);
    again.flush();
    EXPECT_FALSE(nlohmann::json::parse(read(file)).contains("set_aside")) << read(file);
}

// 1e39 fits a double but not a float, whose limit is about 3.4e38. 1099511627777 is 2^40 + 1 and
// would turn into a believable 1 if cut to 32 bits. -2147483649 is one below the lowest int, and
// 18446744073709551615 would become -1.
INSTANTIATE_TEST_SUITE_P(Table, BadValueFile,
                         ::testing::Values(BadValue{R"({"ints": {"doorone": 1}, "floats": {"breather_sound": 1e39}})", "breather_sound"},
                                           BadValue{R"({"ints": {"doorone": 1}, "floats": {"breather_sound": -1e999}})", "breather_sound"},
                                           BadValue{R"({"ints": {"doorone": 1, "llave": 1e999}})", "llave"},
                                           BadValue{R"({"ints": {"doorone": 1, "llave": 1099511627777}})", "llave"},
                                           BadValue{R"({"ints": {"doorone": 1, "llave": -2147483649}})", "llave"},
                                           BadValue{R"({"ints": {"doorone": 1, "llave": 18446744073709551615}})", "llave"},
                                           BadValue{R"({"ints": {"doorone": 1, "llave": "one"}})", "llave"},
                                           BadValue{R"({"ints": {"doorone": 1, "llave": 0.5}})", "llave"},
                                           BadValue{R"({"ints": {"doorone": 1}, "floats": 3})", "floats"}));

TEST(Preferences, NeverWritesANonFiniteFloat) {
    TempDir dir;
    auto file = dir / "prefs.json";
    Log log;
    log.set_stderr(false);
    {
        Preferences p(file, &log);
        p.set_float("breather_sound", 0.3f);
        p.set_float("breather_sound", std::numeric_limits<float>::infinity());
        p.set_float("other", std::numeric_limits<float>::quiet_NaN());
        // The infinity is refused with a warning and the earlier value stays; the NaN for "other"
        // brings the second warning.
        EXPECT_EQ(p.get_float("breather_sound"), 0.3f);
        EXPECT_EQ(log.lines().size(), 2u);
        p.set_int("doorone", 1);
        ASSERT_TRUE(p.flush());
    }
    EXPECT_EQ(read(file).find("null"), std::string::npos);
    Preferences again(file, &log);
    EXPECT_EQ(again.get_float("breather_sound"), 0.3f);
    EXPECT_EQ(again.get_int("doorone"), 1);
    // Still two lines: the refused values left no trace in the file that loading would complain
    // about.
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(Preferences, TwoGamesOnOneStoreKeepEachOthersKeys) {
    TempDir dir;
    auto file = dir / "prefs.json";
    Log log;
    log.set_stderr(false);
    Preferences first(file, &log);
    // The first store is still open, so the second finds the file in use. It warns and reports
    // itself as shared, but can still read and write.
    Preferences second(file, &log);
    EXPECT_FALSE(first.shared());
    EXPECT_TRUE(second.shared());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find("another running game"), std::string::npos);
    first.set_int("doorone", 1);
    ASSERT_TRUE(first.flush());
    second.set_int("llave", 1);
    // The second store was opened before "doorone" was written, so its flush must merge with what
    // is on disk now instead of writing only its own memory.
    ASSERT_TRUE(second.flush());
    first.set_float("breather_sound", 0.4f);
    // The same the other way round: the first store never set "llave" and must not drop it.
    ASSERT_TRUE(first.flush());
    Preferences after(file);
    EXPECT_EQ(after.get_int("doorone"), 1);
    EXPECT_EQ(after.get_int("llave"), 1);
    EXPECT_EQ(after.get_float("breather_sound"), 0.4f);
    // Only the store itself and its lock file are left in the folder: no temporaries.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2);
}

TEST(Preferences, AStaleTemporaryDoesNotBlockWrites) {
    TempDir dir;
    auto file = dir / "prefs.json";
    std::filesystem::create_directories(dir / "prefs.json.tmp");  // what a fixed temporary name trips on
    Log log;
    log.set_stderr(false);
    Preferences p(file, &log);
    p.set_int("doorone", 1);
    // The name prefs.json.tmp is taken by a folder, so the write succeeds only if its temporary
    // goes by another name.
    EXPECT_TRUE(p.flush());
    EXPECT_EQ(Preferences(file).get_int("doorone"), 1);
    EXPECT_TRUE(log.lines().empty());
}

TEST(Preferences, AFifoAtTheStorePathIsSetAsideWithoutWaiting) {
    TempDir dir;
    auto file = dir / "prefs.json";
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    Log log;
    log.set_stderr(false);
    // A plain open for reading would wait here for a writer that never comes.
    Preferences p(file, &log);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find("not a regular file"), std::string::npos) << log.lines()[0].text;
    p.set_int("doorone", 1);
    ASSERT_TRUE(p.flush());
    // The flush has put a real file where the FIFO stood.
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_EQ(Preferences(file).get_int("doorone"), 1);
}

TEST(Preferences, TheWorldFlushesAtTheEndOfTheFrame) {
    TempDir dir;
    auto file = dir / "prefs.json";
    TestWorld tw(0.02, file);
    tw.load(R"({"objects": []})");
    tw->prefs().set_int("papercloud", 1);
    // Setting a value does not write it; only the step below, which ends a frame, does.
    EXPECT_FALSE(std::filesystem::exists(file));
    tw.step();
    EXPECT_EQ(Preferences(file).get_int("papercloud"), 1);
}

TEST(Preferences, DefaultPlaceFollowsXdgDataHome) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
    // Compares paths only and creates nothing there. As an EXPECT it lets the test go on after a
    // failure, so the variable is still put back.
    EXPECT_EQ(Preferences::default_path(), std::filesystem::path("/tmp/xdg-test/dreadhouse/prefs.json"));
    // Restores the environment for later tests in the same process; a variable that was not set is
    // removed again, not left empty.
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace dh::test
