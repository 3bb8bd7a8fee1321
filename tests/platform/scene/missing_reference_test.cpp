/*
 * Exercises behaviours that use a reference pointing at nothing: the hook ends at that use, later
 * frames run as usual, and in development mode a diagnostic names the place. The behaviours raise
 * a counter on each side of every use, so the gap between the counts shows how many runs were cut
 * short. The fixture loads a scene whose Stepper starts with an empty door, and tests fill or
 * destroy the target as they need.
 */
#include <gtest/gtest.h>

#include "tests/support/recorder.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

/// Counts its steps: one before a reference is used, one after.
struct Stepper : Behaviour {
    Ref<SceneObject> door;
    // With an empty door, three frames leave before at 3 and after at 0.
    int before = 0, after = 0;
    void on_frame() override {
        ++before;
        // Also renames the target, so the object loaded as "D" is found as "door" once a frame has
        // run.
        door->set_name("door");
        ++after;
    }
    void by_lookup() {
        ++before;
        object().child("hinge")->set_active(false);
        ++after;
    }
    void by_find() {
        ++before;
        world().find("Nobody")->set_active(false);
        ++after;
    }
    static constexpr auto fields = std::tuple{field("door", &Stepper::door)};
    // The names given here are the ones invoke() is called with and the ones the diagnostics
    // print.
    static constexpr auto operations =
        std::tuple{operation("by_lookup", &Stepper::by_lookup), operation("by_find", &Stepper::by_find)};
};

class MissingRef : public ::testing::Test {
protected:
    void SetUp() override {
        ComponentRegistry::instance().add<Stepper>("Stepper");
        tw.load(R"({"objects": [{"name": "S", "components": [{"type": "Stepper"}]}, {"name": "D"}]})");
    }
    // Looks the component up on each call, so it works only while a scene containing "S" is
    // loaded.
    Stepper& s() { return tw.get<Stepper>("S"); }
    TestWorld tw;
};

TEST_F(MissingRef, EmptyFieldEndsTheHookAtItsFirstUseAndTheNextFrameRunsNormally) {
    tw.step(3);
    EXPECT_EQ(s().before, 3);
    EXPECT_EQ(s().after, 0);
    // One diagnostic naming the behaviour, the hook and the field, however often it happens.
    int lines = 0;
    // Three failing frames must leave one matching line, not three.
    for (const auto& t : tw.log_texts())
        if (t == "missing reference in Stepper.on_frame on \"S\": door") ++lines;
    EXPECT_EQ(lines, 1);
    s().door = tw.object("D");
    tw.step();
    EXPECT_EQ(s().after, 1);
}

// Frame 1 completes, frame 2 still completes because the destruction waits for its end, and frame
// 3 stops at the empty reference. That gives before 3 and after 2.
TEST_F(MissingRef, DestroyedTargetReadsAsEmpty) {
    s().door = tw.object("D");
    tw.step();
    EXPECT_EQ(s().after, 1);
    // The first step has renamed "D", hence the lookup by "door".
    tw->destroy(tw.object("door"));
    tw.step();  // destroyed at the end of this frame
    tw.step();
    EXPECT_EQ(s().before, 3);
    EXPECT_EQ(s().after, 2);
}

// The door is set, so the frame hooks run through; the two operations end at their empty lookups
// and add nothing to after. Neither failure reaches the test as an exception.
TEST_F(MissingRef, LookupsThatFindNothingNameWhatWasLookedFor) {
    s().door = tw.object("D");
    s().invoke("by_lookup", 0);
    s().invoke("by_find", 0);
    tw.step(2);
    EXPECT_EQ(s().after, 2);  // the two frame hooks only
    EXPECT_TRUE(tw.logged("missing reference in Stepper.by_lookup on \"S\": child \"hinge\" of \"S\""));
    EXPECT_TRUE(tw.logged("missing reference in Stepper.by_find on \"S\": object \"Nobody\""));
}

/// Plays element 0 then element 1 of its list, as the breathing does.
struct TwoOfThem : Behaviour {
    RefList<SceneObject> items;
    int used = 0;
    void on_frame() override {
        items[0]->set_tag("first");
        ++used;
        items[1]->set_tag("second");
        ++used;
    }
    static constexpr auto fields = std::tuple{field("items", &TwoOfThem::items)};
};

// What the hook did before the missing element stays done: D keeps its tag "first" and used stops
// at 1.
TEST_F(MissingRef, ListShorterThanUsedEndsTheHookAtTheMissingElement) {
    ComponentRegistry::instance().add<TwoOfThem>("TwoOfThem");
    tw.load(R"({"objects": [{"name": "L", "components": [{"type": "TwoOfThem", "items": ["D"]}]}, {"name": "D"}]})");
    tw.step();
    EXPECT_EQ(tw.get<TwoOfThem>("L").used, 1);
    EXPECT_EQ(tw.object("D").tag(), "first");
    EXPECT_TRUE(tw.logged("missing reference in TwoOfThem.on_frame on \"L\": element 1 of items (1 elements)"));
}

// Development mode governs the message alone: the door is still empty, and both frames run without
// a line in the log.
TEST_F(MissingRef, OutsideDevelopmentNothingIsLogged) {
    tw->app().set_development(false);
    tw.step(2);
    EXPECT_EQ(s().before, 2);
    for (const auto& t : tw.log_texts()) EXPECT_EQ(t.find("missing reference"), std::string::npos) << t;
}

}  // namespace
}  // namespace dh::test
