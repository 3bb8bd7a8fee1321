/*
 * Checks reading data files in three stages: opening the file, parsing its JSON, and taking typed
 * values out of it. Failures must arrive as a DataError whose text says where and what the problem
 * is. The file tests work in a temporary folder; the others feed text straight to the parser or a
 * node. The last test covers the repair of text that is not valid UTF-8, so that it can be written
 * as JSON again.
 */
#include "platform/base/data_file.h"

#include <sys/stat.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_world.h"

namespace dh::test {
namespace {

// Returns the message of the DataError, or an empty string when the text parses. Another kind of
// exception passes through and fails the test.
std::string parse_error(const std::string& text) {
    try {
        parse_json(text, "f.json");
    } catch (const DataError& e) {
        return e.what();
    }
    return "";
}

TEST(DataFile, ParserFailuresNameFileLineAndProblem) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Far deeper than the limit of 128. The error is expected at column 129, the first bracket too
    // many, so the parser must stop there and not recurse through the rest.
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    for (const Case& c : std::vector<Case>{
             {"{\"a\": 1e999}", "f.json:1:7: the number 1e999 is too large for any value"},
             {"{\n  \"a\": [1, -1e400]\n}", "f.json:2:"},
             {"{\"a\": ", "f.json:1:7: malformed JSON: syntax error while parsing value"},
             {"", "f.json:1:1: malformed JSON"},
             {deep, "f.json:1:129: nested more than 128 lists and objects deep"},
             {"{\"k\": \"[[[[\"}", ""},  // brackets inside strings do not count
         }) {
        std::string got = parse_error(c.text);
        // An empty message means the text must parse. It needs its own branch because every string
        // starts with the empty string. The other cases compare only the beginning, which leaves
        // the JSON library's own wording after it free to change.
        if (c.message.empty()) EXPECT_EQ(got, "") << c.text.substr(0, 40);
        else EXPECT_TRUE(got.starts_with(c.message)) << got << "\n  expected: " << c.message;
    }
}

TEST(DataFile, NumbersNoValueCanHoldCanBeReadAsTextForAReaderThatSetsThemAside) {
    // With the third argument true, a number too large for a double comes back as a string with
    // its original spelling, while 2 stays a number. Without it the same input throws.
    EXPECT_EQ(parse_json("{\"a\": [1e999, 2, -3e400]}", "f.json", true),
              nlohmann::json::parse(R"({"a": ["1e999", 2, "-3e400"]})"));
    EXPECT_THROW(parse_json("{\"a\": 1e999}", "f.json"), DataError);
}

TEST(DataFile, OnlyRegularFilesWithinTheLimitAreRead) {
    TempDir dir;
    std::ofstream(dir / "ok.json") << "{\"a\": 1}";
    EXPECT_EQ(read_json_data(dir / "ok.json")["a"], 1);
    // A hundred spaces are no JSON, but read_data_file is asked only for the bytes, so the size is
    // what fails.
    std::ofstream(dir / "big.json") << std::string(100, ' ');
    // Opening a FIFO for reading normally waits until somebody writes, so a reader that opens it
    // carelessly would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    // The link leads to a device that never reports an end of file; the check must look at what
    // the link points to.
    std::filesystem::create_symlink("/dev/zero", dir / "endless.json");
    std::filesystem::create_directories(dir / "folder.json");
    struct Case {
        std::string name;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {"missing.json", "missing.json: no such file"},
             {"fifo", "fifo: is not a regular file"},  // without waiting for a writer
             {"endless.json", "endless.json: is not a regular file"},
             {"folder.json", "folder.json: is a folder, not a file"},
             {"big.json", "big.json: is 100 bytes, more than the limit of 50"},
             {std::string(300, 'n') + ".json", "cannot be opened (File name too long)"},
         }) {
        try {
            read_data_file(dir / c.name, 50);
            ADD_FAILURE() << c.name << " was read";
        } catch (const DataError& e) {
            // Searches within the message because the path of the temporary folder differs from
            // run to run.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(DataFile, NodesCheckKeysRangesAndWholeNumbersBeforeCasting) {
    // "i" is the largest signed and "u" the largest unsigned 64-bit integer. Cast to int before
    // the check, both would become -1 on usual platforms, and "i" would then pass as lying within
    // -5 to 5.
    auto doc = nlohmann::json::parse(R"({"n": 2.5, "i": 9223372036854775807, "u": 18446744073709551615,
                                         "w": 3.0, "s": "x", "extra": 1})");
    DataNode root(doc, "f.json");
    auto error = [](auto fn) {
        try {
            fn();
        } catch (const DataError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(root.number("n", 0, 0, 10), 2.5);
    // 3.0 is written as a fraction but has a whole value, so it counts as an integer; 2.5 does
    // not.
    EXPECT_EQ(root.integer("w", 0, 0, 10), 3);
    // A missing key gives the fallback, here 7, whereas root["nope"] below treats it as an error.
    EXPECT_EQ(root.integer("missing", 7, 0, 10), 7);
    EXPECT_EQ(error([&] { root.number("n", 0, 0, 1); }), "f.json: /n: 2.5 is out of range (0 to 1)");
    EXPECT_EQ(error([&] { root.integer("n", 0, 0, 10); }), "f.json: /n: expected a whole number, got 2.5");
    EXPECT_EQ(error([&] { root.integer("u", 0, 0, 1 << 30); }),
              "f.json: /u: 18446744073709551615 is out of range (0 to 1073741824)");
    EXPECT_EQ(error([&] { root.integer("i", 0, -5, 5); }), "f.json: /i: 9223372036854775807 is out of range (-5 to 5)");
    EXPECT_EQ(error([&] { root["s"].as_number(0, 1); }), "f.json: /s: expected a number, got a string");
    EXPECT_EQ(error([&] { root["nope"]; }), "f.json: /: needs \"nope\"");
    EXPECT_EQ(error([&] {
                  root.allow({"n", "i", "u", "w", "s"});
              }),
              "f.json: /extra: unknown key \"extra\" (valid: n, i, u, w, s)");
    EXPECT_EQ(error([&] { root.choice("s", nullptr, {"a", "b"}); }), "f.json: /s: unknown value \"x\" (valid: a, b)");
}

TEST(DataFile, TextIsMadeValidUtf8) {
    struct Case {
        std::string in, out;
    };
    // Each byte that belongs to no valid sequence becomes one U+FFFD (EF BF BD): the cut-off E2 82
    // gives two of them, the three bytes of the surrogate three.
    for (const Case& c : std::vector<Case>{
             {"plain", "plain"},
             {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x91\xBB", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x91\xBB"},
             {"a\xFFz", "a\xEF\xBF\xBDz"},
             {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
             {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong '/'
             {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
         }) {
        EXPECT_EQ(valid_utf8(c.in), c.out);
        // The JSON library throws when it dumps a string that is not valid UTF-8, so this proves
        // the result can be written.
        EXPECT_NO_THROW(nlohmann::json(valid_utf8(c.in)).dump());
    }
}

}  // namespace
}  // namespace dh::test
