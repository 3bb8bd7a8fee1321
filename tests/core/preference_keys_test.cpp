/*
 * Keeps the stored preference keys consistent between code, reference page and disk. Compile-time
 * checks fix which value types each kind of key takes. Two tests compare a hand-kept key table
 * with the page and with the source text, which is first stripped of comments by a small scanner.
 * The last writes values in one world and reads them back in a second one on the same file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "core/preference_keys.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

namespace keys = core::keys;
namespace fs = std::filesystem;

// True when the call to set would compile. A rejected call makes the concept false instead of
// stopping the build, which lets the lines below assert that it is rejected.
template <class Key, class Value>
concept Writable = requires(Preferences& p, Key k, Value v) { core::set(p, k, v); };
// Integer keys take no fraction, float keys take any number.
static_assert(!Writable<core::IntKey, float>);
// Without this refusal a fraction could be cut to a whole number unnoticed when stored.
static_assert(!Writable<core::IntKey, double>);
static_assert(Writable<core::IntKey, int>);
static_assert(Writable<core::FloatKey, float>);
static_assert(Writable<core::FloatKey, double>);

// Puts integer and float keys, which are different types in code, into one table, with the type
// written as the reference page spells it.
struct KeyInfo {
    std::string_view name;
    const char* type;
};
// Kept by hand: a key added to the code must be added here too, or the page and source checks do
// not look for it.
const KeyInfo kKeys[] = {
    {keys::breather_sound.name, "float"}, {keys::door_room.name, "integer"}, {keys::spiders.name, "integer"},
    {keys::doorone.name, "integer"},      {keys::llave.name, "integer"},     {keys::papercloud.name, "integer"},
};

// A file that cannot be opened gives an empty string and no error, so a caller that needs the text
// has to check for that.
std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// The code of a source file without its comments (string literals kept).
std::string without_comments(const std::string& src) {
    std::string out;
    // The scanner is always in exactly one of these; only Code can open a comment, so slashes
    // inside literals are kept.
    enum { Code, String, Char, Line, Block } state = Code;
    for (std::size_t i = 0; i < src.size(); ++i) {
        const char c = src[i];
        // Reads as a null character at the end of the text, so looking ahead never goes out of
        // range.
        const char next = i + 1 < src.size() ? src[i + 1] : '\0';
        switch (state) {
        case Code:
            if (c == '/' && next == '/') state = Line;
            else if (c == '/' && next == '*') state = Block, ++i;
            else {
                if (c == '"') state = String;
                else if (c == '\'') state = Char;
                out += c;
            }
            break;
        case String:
        case Char:
            out += c;
            // An escape is copied together with the character after it; otherwise \" would end the
            // string early and the rest would be read as code.
            if (c == '\\') out += next, ++i;
            else if (c == (state == String ? '"' : '\'')) state = Code;
            break;
        case Line:
            // The newline is kept, so the code on the next line does not join the line before the
            // comment.
            if (c == '\n') state = Code, out += c;
            break;
        case Block:
            if (c == '*' && next == '/') state = Code, ++i;
            break;
        }
    }
    return out;
}

TEST(PreferenceKeys, TheReferencePageListsExactlyTheKeysOfTheCodeWithTheirTypes) {
    const std::string doc = read_text(source_dir() / "docs/preferences.md");
    // Tells an unreadable page apart from one that merely lists the wrong keys.
    ASSERT_FALSE(doc.empty());
    // The first table: | `key` | type | values | meaning |
    std::map<std::string, std::string> listed;
    // Matches a row such as | `llave` | integer | and captures the name and the type. A name with
    // other characters than lower-case letters and underscores is not picked up.
    std::regex row(R"(^\| `([a-z_]+)` \| (float|integer) \|)");
    // Cuts the page before its section on store operations, so rows of later tables are not taken
    // for keys.
    std::istringstream lines(doc.substr(0, doc.find("## Store operations")));
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row)) listed[m[1]] = m[2];
    }
    std::map<std::string, std::string> code;
    for (const auto& k : kKeys) code[std::string(k.name)] = k.type;
    // Comparing whole maps catches a key missing on either side as well as a wrong type.
    EXPECT_EQ(listed, code);
}

TEST(PreferenceKeys, TheKeyScanSkipsCommentsButNotStringsThatLookLikeThem) {
    // Covers a line comment with a quoted key in it, a quote as a character literal, a block
    // comment and a string holding slashes. The two spaces left before c stood on either side of
    // the block comment.
    EXPECT_EQ(without_comments("a(\"x\"); // \"llave\"\nb('\"'); /* \"spiders\" */ c(\"//\");"),
              "a(\"x\"); \nb('\"');  c(\"//\");");
}

TEST(PreferenceKeys, NoBehaviourSpellsAKeyOutsideTheOneList) {
    const fs::path root = source_dir();
    const fs::path list = root / "core/preference_keys.h";
    // Gathers every hit before failing, so one run names all the places to change.
    std::vector<std::string> stray;
    for (const char* folder : {"core", "player", "enemies", "interaction", "events", "frontend"}) {
        if (!fs::exists(root / folder)) continue;
        for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
            const auto ext = e.path().extension();
            if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            // Compares the files themselves and not the spelling of their paths; the list is the
            // one place allowed to spell the keys.
            if (fs::equivalent(e.path(), list)) continue;
            std::string text = without_comments(read_text(e.path()));
            // A scene-set field may share a key's name (activate_spiders.spiders).
            for (const auto& k : kKeys)
                for (const std::string decl = "field(\"" + std::string(k.name) + "\"";;) {
                    // Each pass erases one declaration and the loop ends when none is left, so
                    // repeated declarations are all removed.
                    const std::size_t at = text.find(decl);
                    if (at == std::string::npos) break;
                    text.erase(at, decl.size());
                }
            // Runs after the declarations of every key are gone. The quotes are part of the
            // search, so "activate_spiders" does not count as "spiders".
            for (const auto& k : kKeys)
                if (text.find("\"" + std::string(k.name) + "\"") != std::string::npos)
                    stray.push_back(fs::relative(e.path(), root).string() + ": \"" + std::string(k.name) + "\"");
        }
    }
    EXPECT_TRUE(stray.empty()) << ::testing::PrintToString(stray);
}

TEST(PreferenceKeys, ValuesOutliveTheWorldThatWroteThemAndUnwrittenKeysReadZero) {
    // Declared before both worlds, so the folder is still there when they are destroyed.
    TempDir dir;
    const fs::path file = dir / "prefs.json";
    {
        // The inner block destroys this world before the second opens the file, so the values can
        // only come from disk.
        TestWorld first(0.02, file);
        Preferences& p = first->prefs();
        // A fresh store: every key reads 0.
        EXPECT_EQ(core::get(p, keys::doorone), 0);
        EXPECT_EQ(core::get(p, keys::breather_sound), 0.0f);
        core::set(p, keys::doorone, 1);
        core::set(p, keys::breather_sound, 0.3f);
        core::set(p, keys::papercloud, 1);
        first.step();  // the write reaches the file at the end of the frame
    }
    TestWorld second(0.02, file);
    Preferences& p = second->prefs();
    EXPECT_EQ(core::get(p, keys::doorone), 1);
    // Exact on purpose: a float has to survive being written as text and read back without change.
    EXPECT_EQ(core::get(p, keys::breather_sound), 0.3f);
    EXPECT_EQ(core::get(p, keys::papercloud), 1);
    // Keys that were never written still read 0 from a file that holds others.
    EXPECT_EQ(core::get(p, keys::llave), 0);
    EXPECT_EQ(core::get(p, keys::spiders), 0);
    EXPECT_EQ(core::get(p, keys::door_room), 0);
}

}  // namespace
}  // namespace dh::test
