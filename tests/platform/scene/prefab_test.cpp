/*
 * Loads scenes that place prefab files as instances and checks what each instance ends up with:
 * objects, placement, overrides, and references that stay inside the instance. Building starts
 * from the prefab's own objects; the overrides in "set" change single instances, and the
 * components and children written on the instance come last. Reference checks compare object
 * addresses, since copies share their names. A table of faulty scenes at the end pins the error
 * texts.
 */
#include <gtest/gtest.h>

#include "tests/support/recorder.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

// A std::string, so the raw literals around it in the tests can be joined with +.
const std::string kDoor = "tests/fixtures/prefabs/door.json";

class Prefabs : public ::testing::Test {
protected:
    void SetUp() override { register_test_kinds(); }
    TestWorld tw;
};

// Two instances of one prefab stand side by side, one with overrides and one without, so anything
// leaking from one to the other shows up in the second.
TEST_F(Prefabs, EachInstanceGetsItsOwnObjectsPlacementAndOverrides) {
    tw.load(R"({"objects": [
        {"name": "Frame"},
        {"name": "Outside"},
        {"name": "Kitchen", "prefab": ")" + kDoor + R"(", "position": [2, 0, 0], "rotation": [0, 90, 0], "tag": "Door",
         "set": [{"object": "Frame/Leaf", "component": "Recorder", "fields": {"name": "kitchen", "second": "Outside"}},
                 {"object": "Frame/Leaf/Handle", "active": false, "position": [0, 2, 0]}]},
        {"name": "Cellar", "prefab": ")" + kDoor + R"(", "layer": "Ignore Raycast",
         "components": [{"type": "Ticker"}], "children": [{"name": "Sign"}]}]})");
    SceneObject& kitchen = tw.object("Kitchen");
    SceneObject& cellar = tw.object("Cellar");
    EXPECT_EQ(kitchen.tag(), "Door");
    // Tag and layer written on the instance entry apply to the instance's root object.
    EXPECT_EQ(cellar.layer(), Layers::kIgnoreRaycast);
    // The instance sits at z 0 and is turned by 90, which carries an offset of 0.5 along its local
    // x to -0.5 along world z.
    EXPECT_NEAR(tw.object("Kitchen/Frame/Leaf").placement().position().z, -0.5, 1e-5);  // turned with its instance
    EXPECT_EQ(tw.object("Kitchen/Frame").tag(), "DoorFrame");

    // References written in the prefab point into their own instance, never to the scene's "Frame".
    auto& kitchen_frame = tw.get<Recorder>("Kitchen/Frame");
    // Looked up under each instance, because the path "Frame" alone would give the scene's decoy
    // object.
    auto& cellar_frame = tw.get<Recorder>("Cellar/Frame");
    EXPECT_EQ(kitchen_frame.target.get(), &tw.object("Kitchen/Frame/Leaf/Handle"));
    EXPECT_EQ(cellar_frame.target.get(), &tw.object("Cellar/Frame/Leaf/Handle"));
    // A component may also refer to its own object, and the copy must then point to the copied
    // one.
    EXPECT_EQ(tw.get<Recorder>("Cellar/Frame/Leaf").target.get(), &tw.object("Cellar/Frame/Leaf"));

    // Overrides change one instance only; their values are read in the scene's own paths.
    auto& kitchen_leaf = tw.get<Recorder>("Kitchen/Frame/Leaf");
    EXPECT_EQ(kitchen_leaf.tag_name, "kitchen");
    // The "object" key of an override is a path inside the instance, but a reference among its
    // fields is resolved from the scene's roots, where "Outside" lives.
    EXPECT_EQ(kitchen_leaf.second.get(), &tw.object("Outside"));
    // Kitchen's override must leave the other instance's value as it was.
    EXPECT_EQ(tw.get<Recorder>("Cellar/Frame/Leaf").tag_name, "leaf");
    EXPECT_FALSE(tw.object("Kitchen/Frame/Leaf/Handle").active_self());
    EXPECT_TRUE(tw.object("Cellar/Frame/Leaf/Handle").active_self());
    // A position in an override is local to the object's parent, not a world position.
    EXPECT_FLOAT_EQ(tw.object("Kitchen/Frame/Leaf/Handle").placement().local_position().y, 2);

    // The instance's own components and children come after the prefab's objects.
    EXPECT_TRUE(cellar.get<Ticker>());
    // Fatal on failure because the next line indexes the list. The first child is the prefab's
    // "Frame", the second the scene's "Sign".
    ASSERT_EQ(cellar.children().size(), 2u);
    EXPECT_EQ(cellar.children()[1]->name(), "Sign");
}

// An override may reach through an inner instance: "FrontDoor/Frame" crosses from the hall into
// the door prefab. "Wall" exists both in the scene and in the hall, so a reference resolved at the
// wrong level would hit the wrong one.
TEST_F(Prefabs, NestedInstancesAreBuiltAndOverriddenFromTheOuterOne) {
    tw.load(R"({"objects": [{"name": "Wall"},
        {"name": "Hall", "prefab": "tests/fixtures/prefabs/hall.json",
         "set": [{"object": "FrontDoor/Frame", "component": "Recorder", "fields": {"name": "outer"}}]}]})");
    auto& leaf = tw.get<Recorder>("Hall/FrontDoor/Frame/Leaf");
    EXPECT_EQ(leaf.tag_name, "front");                               // the hall's override
    EXPECT_EQ(leaf.second.get(), &tw.object("Hall/Wall"));           // read in the hall's paths
    // The scene's override and the hall's override touch different objects of the same inner
    // instance, and both hold.
    EXPECT_EQ(tw.get<Recorder>("Hall/FrontDoor/Frame").tag_name, "outer");
    // Overriding the name field leaves the target reference of the same component in place.
    EXPECT_EQ(tw.get<Recorder>("Hall/FrontDoor/Frame").target.get(), &tw.object("Hall/FrontDoor/Frame/Leaf/Handle"));
    EXPECT_NEAR(tw.object("Hall/FrontDoor/Frame/Leaf").placement().position().z, 5, 1e-5);
}

// Components have an order on their object, and the prefab's Recorder must come before the Ticker
// that the scene adds.
TEST_F(Prefabs, APrefabsOwnComponentsGoOnTheInstanceBeforeThoseOfTheScene) {
    tw.load(R"({"objects": [{"name": "Inside"},
        {"name": "Volume", "prefab": "tests/fixtures/prefabs/volume.json", "components": [{"type": "Ticker"}]}]})");
    const auto& comps = tw.object("Volume").components();
    // Stops the test before comps[0] and comps[1] are indexed.
    ASSERT_EQ(comps.size(), 2u);
    auto* volume = dynamic_cast<Recorder*>(comps[0].get());
    // A null cast means another kind stands first; stopping here keeps the next line from using
    // it.
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->target.get(), &tw.object("Volume/Inside"));  // not the scene's "Inside"
    EXPECT_TRUE(dynamic_cast<Ticker*>(comps[1].get()));
}

// Instantiating must redirect references within the copied tree. If it merely copied them, the
// copy's frame would still point at the Handle under "Spare".
TEST_F(Prefabs, AnInactiveInstanceIsATemplateWhoseCopiesKeepTheirInnerReferences) {
    tw.load(R"({"objects": [{"name": "Spare", "active": false, "prefab": ")" + kDoor + R"("}]})");
    tw.step();
    SceneObject& copy = tw->instantiate(tw.object("Spare"));
    // Searches below the copy rather than in the world. Child paths see inactive objects as well,
    // so the lookup does not depend on whether the copy is active.
    auto* frame = copy.find("Frame")->get<Recorder>().get();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->target.get(), copy.find("Frame/Leaf/Handle").get());
}

// One row of the table: a scene that must fail to load, and the complete error text expected for
// it.
struct BadPrefab {
    const char* scene;
    const char* message;
};

// Prefabs already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class PrefabErrors : public Prefabs, public ::testing::WithParamInterface<BadPrefab> {};

// Compares the whole text, so changing a message's wording, its list of valid names or its order
// of places means changing the table too.
TEST_P(PrefabErrors, NameTheSceneTheInstanceAndThePrefabFile) { EXPECT_EQ(tw.load_error(GetParam().scene), GetParam().message); }

// Messages read from the outside in: the scene and the place in it, the instance and its file,
// then the place in that file. A chain such as loop_a, loop_b, loop_a is refused once a file comes
// round again, and the message spells out the chain. File paths that are absolute or climb out of
// the data folder are refused, and "set" is an unknown key on an object without "prefab".
// DH_SOURCE_DIR must be a string literal, since it is joined to its neighbours at compile time.
INSTANTIATE_TEST_SUITE_P(
    Table, PrefabErrors,
    ::testing::Values(
        BadPrefab{R"({"objects": [{"name": "Lamp1", "prefab": "tests/fixtures/prefabs/bad_field.json"}]})",
                  "<test scene>: /objects/0: prefab instance \"Lamp1\" of tests/fixtures/prefabs/bad_field.json: "
                  "/objects/0/components/0: unknown field \"nmae\" of Recorder (fields: name, target, second, "
                  "switch_in, switch_to)"},
        // "Bulb" exists in the scene but not in the instance.
        BadPrefab{R"({"objects": [{"name": "Bulb"}, {"name": "Lamp1", "prefab": "tests/fixtures/prefabs/bad_reference.json"}]})",
                  "<test scene>: /objects/1: prefab instance \"Lamp1\" of tests/fixtures/prefabs/bad_reference.json: "
                  "/objects/0/components/0/target: no object at path \"Bulb\""},
        BadPrefab{R"({"objects": [{"name": "X", "prefab": "tests/fixtures/prefabs/loop_a.json"}]})",
                  "<test scene>: /objects/0: prefab instance \"X\" of tests/fixtures/prefabs/loop_a.json: /objects/0: "
                  "prefab instance \"B\" of tests/fixtures/prefabs/loop_b.json: /objects/0/prefab: prefab chain refers "
                  "back to itself: tests/fixtures/prefabs/loop_a.json -> tests/fixtures/prefabs/loop_b.json -> "
                  "tests/fixtures/prefabs/loop_a.json"},
        BadPrefab{R"({"objects": [{"name": "X", "prefab": "prefabs/none.json"}]})",
                  "<test scene>: /objects/0/prefab: prefabs/none.json: no such file (looked for " DH_SOURCE_DIR
                  "/assets/prefabs/none.json)"},
        BadPrefab{R"({"objects": [{"name": "X", "prefab": "/etc/passwd"}]})",
                  "<test scene>: /objects/0/prefab: /etc/passwd: asset paths are relative to the data folder"},
        BadPrefab{R"({"objects": [{"name": "X", "prefab": "prefabs/../../secret.json"}]})",
                  "<test scene>: /objects/0/prefab: prefabs/../../secret.json: asset paths cannot leave the data folder"},
        BadPrefab{R"({"objects": [{"name": "X", "prefab": "tests/fixtures/prefabs/door.json",
                      "set": [{"object": "Frame/Nope", "active": false}]}]})",
                  "<test scene>: /objects/0/set/0/object: no object at path \"Frame/Nope\""},
        BadPrefab{R"({"objects": [{"name": "X", "prefab": "tests/fixtures/prefabs/door.json",
                      "set": [{"object": "Frame", "component": "Ticker"}]}]})",
                  "<test scene>: /objects/0/set/0/component: object \"Frame\" has no Ticker number 0"},
        BadPrefab{R"({"objects": [{"name": "X", "set": []}]})",
                  "<test scene>: /objects/0: unknown key \"set\" (expected one of: name, tag, layer, active, position, "
                  "rotation, scale, components, children)"},
        BadPrefab{R"({"objects": [{"name": "X", "prefab": 3}]})",
                  "<test scene>: /objects/0/prefab: a prefab is named by its file path, got 3"}));

}  // namespace
}  // namespace dh::test
