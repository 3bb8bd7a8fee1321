/*
 * Covers the way from scene JSON to built objects: reading every kind of field, refusing bad data
 * with a message that names the place, and deriving a variant scene from a base file. Behaviours
 * and a plain struct declare their fields in tuples, and the tests load data into them and read
 * the members back. Some tests load inline text through the test world; others write files to a
 * temporary folder and call build_scene, whose result becomes the running scene only when it is
 * handed to replace(). The error tests compare whole messages or search for the part that matters.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/recorder.h"
#include "tests/support/scene_json.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

// Declared in its own block because the name table for it has to be specialised outside this
// namespace, and before the first field that uses it.
enum class Mood { Calm, Scared };
}  // namespace
}  // namespace dh::test

// A specialisation must stand in a namespace that encloses the template, hence the closed and
// reopened test namespaces around it. It also has to come before anything that would instantiate
// the general template for Mood.
template <>
struct dh::EnumNames<dh::test::Mood> {
    // Serves for reading names and for the lists of valid values in error texts, so its order
    // shows in messages such as "valid: Calm, Scared".
    static constexpr std::pair<dh::test::Mood, const char*> names[] = {{dh::test::Mood::Calm, "Calm"},
                                                                       {dh::test::Mood::Scared, "Scared"}};
};

namespace dh::test {
namespace {

/// One field of every kind a scene can set.
struct AllFields : Behaviour {
    bool flag = false;
    int count = 0;
    float speed = 0;
    std::string text;
    Vec3 offset{0};
    // Starts as no rotation. Data gives the turn as three angles in degrees, although the member
    // is a quaternion.
    Quat turn{1, 0, 0, 0};
    Color tint;
    LayerMask mask;
    Mood mood = Mood::Calm;
    Ref<SceneObject> object_ref;
    Ref<Placement> placement_ref;
    // Data gives either a path, or an object with "path" and "index" when the target has several
    // components of this kind.
    Ref<Recorder> recorder;
    std::vector<Ref<Recorder>> recorders;
    std::vector<float> numbers;

    // The order matters to the error table below: the message for an unknown field lists the names
    // as they stand here.
    static constexpr auto fields = std::tuple{
        field("flag", &AllFields::flag),       field("count", &AllFields::count),
        field("speed", &AllFields::speed),     field("text", &AllFields::text),
        field("offset", &AllFields::offset),   field("turn", &AllFields::turn),
        field("tint", &AllFields::tint),       field("mask", &AllFields::mask),
        field("mood", &AllFields::mood),       field("object_ref", &AllFields::object_ref),
        field("placement_ref", &AllFields::placement_ref), field("recorder", &AllFields::recorder),
        field("recorders", &AllFields::recorders), field("numbers", &AllFields::numbers)};
};

/// A plain struct with fields, read with the same codecs as a behaviour's.
struct Gust {
    // Defaults other than zero let a test tell a key that was left out from one that was read as
    // zero.
    float strength = 1;
    int count = 2;
    Mood mood = Mood::Calm;
    static constexpr auto fields =
        std::tuple{field("strength", &Gust::strength), field("count", &Gust::count), field("mood", &Gust::mood)};
};

// Holds the struct both directly and in a list, so both ways of nesting go through the codec.
struct Windy : Behaviour {
    Gust gust;
    std::vector<Gust> gusts;
    static constexpr auto fields = std::tuple{field("gust", &Windy::gust), field("gusts", &Windy::gusts)};
};

class SceneFile : public ::testing::Test {
protected:
    void SetUp() override {
        register_test_kinds();
        // The string is what "type" must say in scene data, and it is also the kind's name in
        // error messages.
        ComponentRegistry::instance().add<AllFields>("AllFields");
        ComponentRegistry::instance().add<Windy>("Windy");
    }
    TestWorld tw;
};

// Every member of AllFields gets a value different from its default, so a field that is silently
// skipped fails its check. The references point at objects that come later in the file than the
// component itself, or below it.
TEST_F(SceneFile, EveryFieldKindReadsFromData) {
    tw.load(R"({"objects": [
        {"name": "Holder", "layer": "Ignore Raycast", "tag": "Player", "position": [1, 2, 3], "rotation": [0, 90, 0],
         "components": [{"type": "AllFields", "flag": true, "count": -7, "speed": 2.5, "text": "Cargando... Loading...",
            "offset": [1, 2, 3], "turn": [0, 90, 0], "tint": "#ff000080", "mask": ["Default", "Water"],
            "mood": "Scared", "object_ref": "Sounds/flashlight", "placement_ref": ".",
            "recorder": {"path": "Sounds/flashlight", "index": 1},
            "recorders": ["Sounds/flashlight", {"path": "./child", "index": 0}], "numbers": [0.1, 0.2]}],
         "children": [{"name": "child", "components": [{"type": "Recorder"}]}]},
        {"name": "Sounds", "children": [{"name": "flashlight",
            "components": [{"type": "Recorder", "name": "on"}, {"type": "Recorder", "name": "off"}]}]}]})");
    SceneObject& holder = tw.object("Holder");
    auto& f = tw.get<AllFields>("Holder");
    EXPECT_EQ(holder.layer(), Layers::kIgnoreRaycast);
    EXPECT_EQ(holder.tag(), "Player");
    EXPECT_TRUE(f.flag);
    EXPECT_EQ(f.count, -7);
    EXPECT_FLOAT_EQ(f.speed, 2.5f);
    EXPECT_EQ(f.text, "Cargando... Loading...");
    EXPECT_EQ(f.offset, Vec3(1, 2, 3));
    // A yaw of 90 turns forward onto +x.
    EXPECT_NEAR((f.turn * kForward).x, 1, 1e-6);
    EXPECT_FLOAT_EQ(f.tint.r, 1);
    // The last two digits of "#ff000080" are the alpha: hexadecimal 80 is 128, and 128 / 255 is
    // about 0.502.
    EXPECT_NEAR(f.tint.a, 128 / 255.0f, 1e-6);
    // "Default" is layer 0 and "Water" layer 4, so the mask is 1 + 16 = 17.
    EXPECT_EQ(f.mask.bits, (1u << 0) | (1u << 4));
    EXPECT_EQ(f.mood, Mood::Scared);
    EXPECT_EQ(f.object_ref.get(), &tw.object("Sounds/flashlight"));
    // The path "." means the object that carries the component.
    EXPECT_EQ(f.placement_ref.get(), &holder.placement());
    // Index 1 picks the second of the two Recorders on the flashlight; indices count from 0.
    EXPECT_EQ(f.recorder->tag_name, "off");
    ASSERT_EQ(f.recorders.size(), 2u);
    // A plain path without an index takes the first one.
    EXPECT_EQ(f.recorders[0]->tag_name, "on");
    // "./child" starts at the component's own object, while "Sounds/flashlight" starts at the
    // scene's roots.
    EXPECT_EQ(f.recorders[1].get(), holder.child("child")->get<Recorder>().get());
    EXPECT_EQ(f.numbers, (std::vector<float>{0.1f, 0.2f}));
}

// One faulty scene with the exact message its load must give.
struct BadCase {
    const char* scene;
    const char* message;
};

// Takes its parameter through WithParamInterface because SceneFile already brings the Test base;
// the fixture's registrations are needed for the rows that use AllFields.
class SceneFileErrors : public SceneFile, public ::testing::WithParamInterface<BadCase> {};

// An exact comparison, so the place, the field, the kind and the list of valid values are all
// pinned.
TEST_P(SceneFileErrors, NameThePlaceAndTheProblem) { EXPECT_EQ(tw.load_error(GetParam().scene), GetParam().message); }

// Places are written as paths into the JSON with positions counted from 0. The large numbers are
// chosen to look valid if they were cut to 32 bits: 4294967297 would become 1, 4294967296 would
// become 0, which is an acceptable mask, layer and index, and 18446744073709551615 would become
// -1. Past 3.40282e+38 a float would turn infinite, as 1e39 would. "#+fffff" has the right length
// but a sign in place of a digit, which some number parsers let through.
INSTANTIATE_TEST_SUITE_P(
    Table, SceneFileErrors,
    ::testing::Values(
        BadCase{R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
                "<test scene>: /objects/0/components/0/type: unknown component kind \"Nope\""},
        BadCase{R"({"objects": [{"name": "A", "components": [{"type": "AllFields", "sped": 1}]}]})",
                "<test scene>: /objects/0/components/0: unknown field \"sped\" of AllFields (fields: flag, count, "
                "speed, text, offset, turn, tint, mask, mood, object_ref, placement_ref, recorder, recorders, numbers)"},
        BadCase{R"({"objects": [{"name": "A", "components": [{"type": "AllFields", "speed": "fast"}]}]})",
                "<test scene>: /objects/0/components/0/speed: field \"speed\" of AllFields: expected a number, got a "
                "string"},
        BadCase{R"({"objects": [{"name": "A", "components": [{"type": "AllFields", "count": 1.5}]}]})",
                "<test scene>: /objects/0/components/0/count: field \"count\" of AllFields: expected a whole number, "
                "got 1.5"},
        BadCase{R"({"objects": [{"name": "A", "components": [{"type": "AllFields", "object_ref": "Ghost"}]}]})",
                "<test scene>: /objects/0/components/0/object_ref: no object at path \"Ghost\""},
        BadCase{R"({"objects": [{"name": "A", "components": [{"type": "AllFields", "recorder": "A"}]}]})",
                "<test scene>: /objects/0/components/0/recorder: object \"A\" has no Recorder"},
        BadCase{R"({"objects": [{"name": "A", "components": [{"type": "AllFields", "mood": "Angry"}]}]})",
                "<test scene>: /objects/0/components/0/mood: field \"mood\" of AllFields: unknown value \"Angry\" "
                "(valid: Calm, Scared)"},
        BadCase{R"({"objects": [{"name": "A", "colour": 1}]})",
                "<test scene>: /objects/0: unknown key \"colour\" (expected one of: name, tag, layer, active, "
                "position, rotation, scale, components, children)"},
        BadCase{R"({"objects": [{"name": "A", "layer": "Ghosts"}]})",
                "<test scene>: /objects/0/layer: unknown layer \"Ghosts\""},
        BadCase{R"({"objects": [{"name": "A", "position": [1, 2]}]})",
                "<test scene>: /objects/0/position: expected [x, y, z], got a list of 2"},
        BadCase{R"({"objects": [{"tag": "x"}]})", "<test scene>: /objects/0: an object needs \"name\": \"...\""},
        // Values that do not fit their field are refused, not wrapped or made infinite.
        BadCase{R"({"objects": [{"name": "A", "components": [{"type": "AllFields", "count": 4294967297}]}]})",
                "<test scene>: /objects/0/components/0/count: field \"count\" of AllFields: 4294967297 is out of range "
                "(-2147483648 to 2147483647)"},
        BadCase{R"({"objects": [{"name": "A", "components": [{"type": "AllFields", "count": 18446744073709551615}]}]})",
                "<test scene>: /objects/0/components/0/count: field \"count\" of AllFields: 18446744073709551615 is out "
                "of range (-2147483648 to 2147483647)"},
        BadCase{R"({"objects": [{"name": "A", "components": [{"type": "AllFields", "count": 1e300}]}]})",
                "<test scene>: /objects/0/components/0/count: field \"count\" of AllFields: 1e+300 is out of range "
                "(-2147483648 to 2147483647)"},
        BadCase{R"({"objects": [{"name": "A", "components": [{"type": "AllFields", "speed": 1e39}]}]})",
                "<test scene>: /objects/0/components/0/speed: field \"speed\" of AllFields: 1e+39 is out of range "
                "(-3.40282e+38 to 3.40282e+38)"},
        BadCase{R"({"objects": [{"name": "A", "components": [{"type": "AllFields", "numbers": [1, -1e39]}]}]})",
                "<test scene>: /objects/0/components/0/numbers: field \"numbers\" of AllFields: -1e+39 is out of range "
                "(-3.40282e+38 to 3.40282e+38)"},
        BadCase{R"({"objects": [{"name": "A", "position": [0, 1e39, 0]}]})",
                "<test scene>: /objects/0/position: expected [x, y, z]: element 1: 1e+39 is out of range "
                "(-3.40282e+38 to 3.40282e+38)"},
        BadCase{R"({"objects": [{"name": "A", "components": [{"type": "AllFields", "mood": 7}]}]})",
                "<test scene>: /objects/0/components/0/mood: field \"mood\" of AllFields: no value numbered 7 (valid: 0 (Calm), "
                "1 (Scared))"},
        BadCase{R"({"objects": [{"name": "A", "components": [{"type": "AllFields", "mask": 4294967296}]}]})",
                "<test scene>: /objects/0/components/0/mask: field \"mask\" of AllFields: a layer mask number: "
                "4294967296 is out of range (0 to 4294967295)"},
        BadCase{R"({"objects": [{"name": "A", "components": [{"type": "AllFields", "tint": "#+fffff"}]}]})",
                "<test scene>: /objects/0/components/0/tint: field \"tint\" of AllFields: expected a colour "
                "\"#rrggbb\" or \"#rrggbbaa\", got \"#+fffff\""},
        BadCase{R"({"objects": [{"name": "A", "layer": 4294967296}]})",
                "<test scene>: /objects/0/layer: expected a layer name or a number from 0 to 31"},
        BadCase{R"({"objects": [{"name": "A", "components": [{"type": "AllFields"}]}],
                    "set": [{"object": "A", "component": "AllFields", "index": 4294967296, "fields": {"count": 1}}]})",
                "<test scene>: /set/0/index: 4294967296 is out of range (0 to 1000000)"}));

// Gust is no component, yet its keys, defaults, ranges and errors work as they do for a
// behaviour's fields. The second half loads faulty gusts and checks that the message names the
// outer field first and then the problem inside the struct.
TEST_F(SceneFile, StructsThatDeclareFieldsReadThroughTheSameCodecs) {
    tw.load(R"({"objects": [{"name": "W", "components": [{"type": "Windy", "gust": {"strength": 2.5, "mood": "Scared"},
        "gusts": [{}, {"count": 7}]}]}]})");
    const Windy& w = tw.get<Windy>("W");
    EXPECT_EQ(w.gust.strength, 2.5f);
    EXPECT_EQ(w.gust.count, 2);  // left out: the struct's own default
    EXPECT_EQ(w.gust.mood, Mood::Scared);
    // Stops before the second element is indexed. The first one, "{}", is valid and keeps all its
    // defaults.
    ASSERT_EQ(w.gusts.size(), 2u);
    EXPECT_EQ(w.gusts[1].count, 7);
    // Writing gives every field, including count, which the data left out, and writes the mood by
    // name rather than by number.
    EXPECT_EQ(FieldCodec<Gust>::write(w.gust), (nlohmann::json{{"strength", 2.5}, {"count", 2}, {"mood", "Scared"}}));
    struct Case {
        const char* gust;
        const char* message;
    };
    // The expected texts are only the beginnings of the problems; the range messages go on after
    // them, so the check searches instead of comparing.
    for (const Case& c : std::vector<Case>{
             {R"({"strenght": 1})", "unknown key \"strenght\" (valid: strength, count, mood)"},
             {R"({"strength": 1e39})", "\"strength\": 1e+39 is out of range"},
             {R"({"count": 4294967296})", "\"count\": 4294967296 is out of range"},
             {R"([1])", "expected an object of strength, count, mood, got a list"},
         }) {
        // Fresh for each case: if the load does not throw, the text stays empty, the search below
        // finds nothing and the case fails.
        std::string error;
        try {
            // The faulty gust is spliced in as raw JSON, and the closing string ends the
            // component, its list, the object, its list and the scene.
            tw.load(std::string(R"({"objects": [{"name": "W", "components": [{"type": "Windy", "gust": )") + c.gust + "}]}]}");
        } catch (const SceneError& e) {
            error = e.what();
        }
        EXPECT_NE(error.find("/objects/0/components/0/gust: field \"gust\" of Windy: " + std::string(c.message)),
                  std::string::npos)
            << error;
    }
}

// The third line of the text has a comma with no key after it. The parser notices at the closing
// brace, which is character 18 of that line, counting from 1 and including the four leading
// spaces.
TEST_F(SceneFile, MalformedFileNamesLineAndColumn) {
    TempDir dir;
    std::ofstream(dir / "bad.json") << "{\n  \"objects\": [\n    {\"name\": \"A\",}\n  ]\n}\n";
    try {
        build_scene(tw.world(), dir / "bad.json", "bad", -1);
        // Reached only when the faulty file loads without an exception.
        FAIL();
    } catch (const SceneError& e) {
        std::string what = e.what();
        // The words after the position come from the JSON library, so a change in its wording
        // would fail this check although the position is still right.
        EXPECT_EQ(what, (dir / "bad.json").string() +
                            ":3:18: malformed JSON: syntax error while parsing object key - unexpected '}'; expected "
                            "string literal");
    }
}

// Three limits are tried in turn: what a file's text may hold, what the file system accepts as a
// name, and how deep descriptions built in memory may go. Each must surface as a SceneError, the
// type the caller handles.
TEST_F(SceneFile, NumbersAndNestingPastTheLimitsNameTheFile) {
    TempDir dir;
    std::string deep;
    // Each round opens one object and one list, so 10000 rounds nest 20000 deep, far past the
    // limit of 128.
    for (int i = 0; i < 10000; ++i) deep += R"({"name": "n", "children": [)";
    deep += R"({"name": "leaf"})";
    // Closes as many levels as were opened, so the text is well formed and only its depth can be
    // refused.
    for (int i = 0; i < 10000; ++i) deep += "]}";
    struct Case {
        std::string text;
        std::string message;
    };
    // Position 1:44 is where 1e999 begins on the single line. That number is beyond even a double,
    // unlike the 1e39 of the table above, so it is refused while parsing, before any field is
    // known.
    for (const Case& c : std::vector<Case>{
             {R"({"objects": [{"name": "A", "position": [0, 1e999, 0]}]})", ":1:44: the number 1e999 is too large"},
             {R"({"objects": [)" + deep + "]}", "nested more than 128 lists and objects deep"},
         }) {
        // Both cases use the same file name; opening the stream again truncates the previous text.
        std::ofstream(dir / "s.json") << c.text;
        try {
            build_scene(tw.world(), dir / "s.json", "s", -1);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "loaded";
        } catch (const SceneError& e) {
            // Position 0 means that the message starts with the file's path, not just that it
            // contains it.
            EXPECT_EQ(std::string(e.what()).find((dir / "s.json").string()), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // A path the file system cannot hold is this file's error too, not a stray exception.
    const auto long_name = dir / (std::string(300, 'n') + ".json");
    // Common file systems allow 255 bytes for a name; this one has 300 letters plus ".json".
    try {
        build_scene(tw.world(), long_name, "s", -1);
        ADD_FAILURE() << "loaded";
    } catch (const SceneError& e) {
        EXPECT_EQ(std::string(e.what()).find(long_name.string()), 0u) << e.what();
    }
    // Object descriptions built from memory, not parsed from a file, are capped as well.
    nlohmann::json objects = nlohmann::json::array();
    // Points at the list being filled and moves one level down on each round. Earlier lists are
    // not touched again, so the pointer stays valid.
    nlohmann::json* level = &objects;
    for (int i = 0; i < 1000; ++i) {
        nlohmann::json& o = level->emplace_back(nlohmann::json::object());
        o["name"] = "n";
        // The assignment stores an empty list as the object's children and yields a reference to
        // the stored list, which the next round fills.
        level = &(o["children"] = nlohmann::json::array());
    }
    Scene scene(tw.world(), "deep");
    try {
        // These objects do not pass through the parser, so its nesting limit cannot catch them;
        // the builder's own limit of 100 has to stop the 1000 levels. "<memory>" stands where a
        // file name would.
        build_objects(tw.world(), scene, objects, "<memory>");
        ADD_FAILURE() << "built";
    } catch (const SceneError& e) {
        EXPECT_NE(std::string(e.what()).find("children nested more than 100 deep"), std::string::npos) << e.what();
    }
}

// The second scene is well-formed JSON and fails only at its unknown component kind, after the
// first scene is already running. The failure must be logged and must not disturb the running
// scene.
TEST_F(SceneFile, AFailedLoadKeepsTheRunningScene) {
    TempDir dir;
    // Opening an output stream does not create folders, so this comes before the first write.
    std::filesystem::create_directories(dir / "scenes");
    std::ofstream(dir / "scenes" / "project.json")
        << R"({"scenes": [{"index": 0, "name": "good", "file": "good.json"}, {"index": 1, "name": "bad", "file": "bad.json"}]})";
    std::ofstream(dir / "scenes" / "good.json") << R"({"objects": [{"name": "Keep", "components": [{"type": "Ticker"}]}]})";
    std::ofstream(dir / "scenes" / "bad.json") << R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})";
    // The project file is read from the data root, so the root must be set before load_project.
    tw->scenes().set_data_root(dir.path());
    tw->scenes().load_project();
    tw->scenes().load_now(*tw->scenes().entry(0));
    // No try block surrounds this or the steps: an error from a load requested this way goes to
    // the log, not to the caller.
    tw->scenes().load(1);
    tw.step(2);
    EXPECT_EQ(tw->scenes().active_name(), "good");
    // Both steps reached the old scene's Ticker, so it missed no frame because of the failed load.
    EXPECT_EQ(tw.get<Ticker>("Keep").frames, 2);
    bool logged = false;
    // Once a matching line has been seen, the flag stays true for the rest of the loop.
    for (const auto& t : tw.log_texts()) logged = logged || t.find("unknown component kind \"Nope\"") != std::string::npos;
    EXPECT_TRUE(logged);
}

// A changed field may refer to an object that the variant itself adds, so the additions must be in
// place before the changes are resolved. Main's object_ref to the new Viewer depends on that
// order.
TEST_F(SceneFile, VariantIsItsBasePlusAddedObjectsAndChangedFields) {
    TempDir dir;
    std::ofstream(dir / "base.json") << scene({object("Main", {component("AllFields", {{"flag", false}, {"count", 3}})}),
                                               object("Player", {}, {{"children", {object("Head")}}})});
    // The base is named relative to the variant's own folder.
    std::ofstream(dir / "vr.json") << variant("base.json", {addition("Player/Head", object("Viewer", {component("Ticker")}))},
                                              {change("Main", "AllFields", {{"flag", true}, {"object_ref", "Player/Head/Viewer"}})});
    // Building and installing are separate steps: the scene becomes the active one only through
    // replace().
    tw->scenes().replace(build_scene(tw.world(), dir / "vr.json", "VR Cardboard", 2));
    auto& f = tw.get<AllFields>("Main");
    EXPECT_TRUE(f.flag);
    // The variant does not mention count, so the base's 3 remains.
    EXPECT_EQ(f.count, 3);
    EXPECT_EQ(f.object_ref.get(), &tw.object("Player/Head/Viewer"));
    // The name comes from the build_scene call; neither JSON file holds it.
    EXPECT_EQ(tw->scenes().active_name(), "VR Cardboard");
}

// A variant can give a base's object more components (after its own, fields and references read
// as in its file) and switch one off; a bad added component names the variant's place.
TEST_F(SceneFile, VariantAttachesComponentsToABaseObject) {
    TempDir dir;
    std::ofstream(dir / "base.json") << R"({"objects": [{"name": "Player", "components": [{"type": "Ticker"}]}, {"name": "Head"}]})";
    // One entry in "set" does two things: it changes the Ticker already on Player and attaches a
    // new component to the same object.
    std::ofstream(dir / "touch.json") << R"({"base": "base.json",
        "set": [{"object": "Player", "component": "Ticker", "fields": {"enabled": false},
                 "components": [{"type": "AllFields", "count": 7, "object_ref": "Head"}]}]})";
    std::ofstream(dir / "bad.json") << R"({"base": "base.json", "set": [{"object": "Player", "components": [{"type": "Nope"}]}]})";
    tw->scenes().replace(build_scene(tw.world(), dir / "touch.json", "touch", 1));
    SceneObject& player = tw.object("Player");
    // Stops before the list is indexed below.
    ASSERT_EQ(player.components().size(), 2u);
    // Position 0 is still the base's Ticker, so the added component went after it. "enabled" can
    // be set among an entry's fields like any other value.
    EXPECT_FALSE(player.components()[0]->enabled());
    auto& f = tw.get<AllFields>("Player");
    EXPECT_EQ(f.count, 7);
    EXPECT_EQ(f.object_ref.get(), &tw.object("Head"));
    try {
        // Only built and not installed, since the failure has to come from the building itself.
        build_scene(tw.world(), dir / "bad.json", "bad", 2);
        FAIL() << "an unknown added component loads";
    } catch (const SceneError& e) {
        // The place is counted in the variant's file, first entry of "set" and first of its added
        // components, not in the base. The check is a search because the message starts with the
        // temporary folder's path.
        EXPECT_NE(std::string(e.what()).find("bad.json: /set/0/components/0/type: unknown component kind \"Nope\""), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace dh::test
