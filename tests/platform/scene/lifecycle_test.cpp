/*
 * Drives a small world through loads, switches and steps and compares the hooks that ran, and
 * their order, with expected sequences. Recorder components append "object.hook" strings to a
 * journal that lies outside the fixture. Each test builds its scene from inline JSON, advances it
 * with step(), then reads the journal or the components' frame counters. Many comparisons take the
 * whole journal, so one extra, missing or swapped hook fails them. Tests that care only about a
 * later phase clear the journal just before it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/recorder.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

// Takes its argument by value, so the journal itself keeps its entries. For example {"A.first",
// "A.frame", "A.late"} comes back as {"A.first"}; ".first" stays because only the two per-frame
// suffixes are dropped.
std::vector<std::string> without_frames(std::vector<std::string> j) {
    std::erase_if(j, [](const std::string& s) { return s.ends_with(".frame") || s.ends_with(".late"); });
    return j;
}

// GoogleTest builds a new fixture, and so a new world, for every test.
class Lifecycle : public ::testing::Test {
protected:
    // Kinds are registered before any load because scene data names components by string.
    void SetUp() override {
        register_test_kinds();
        // The journal outlives the fixture, so entries of an earlier test in the same process
        // would show up in this one's comparisons.
        journal().clear();
    }
    TestWorld tw;
};

// Creation goes depth first in file order, with each object's enable straight after its create.
// The first step then runs in phases: the first-frame hooks of all three objects, then their frame
// hooks, then their late hooks.
TEST_F(Lifecycle, EveryCreationHookRunsBeforeAnyFirstFrameHook) {
    tw.load(R"({"objects": [
        {"name": "A", "components": [{"type": "Recorder"}]},
        {"name": "B", "components": [{"type": "Recorder"}],
         "children": [{"name": "C", "components": [{"type": "Recorder"}]}]}]})");
    // The load alone has produced these; no frame has run yet.
    EXPECT_EQ(journal(), (std::vector<std::string>{"A.create", "A.enable", "B.create", "B.enable", "C.create",
                                                   "C.enable"}));
    tw.step();
    // The six entries of the load are compared again, so a creation hook repeated by the step
    // would fail here.
    EXPECT_EQ(journal(), (std::vector<std::string>{"A.create", "A.enable", "B.create", "B.enable", "C.create",
                                                   "C.enable", "A.first", "B.first", "C.first", "A.frame", "B.frame",
                                                   "C.frame", "A.late", "B.late", "C.late"}));
}

// The switch comes from A's frame hook, when the first-frame phase of that step is already over.
// That is why D has to wait one step for its own first-frame hook.
TEST_F(Lifecycle, InactiveObjectGetsCreationAndFirstFrameWhenFirstSwitchedOn) {
    tw.load(R"({"objects": [
        {"name": "A", "components": [{"type": "Recorder", "target": "D", "switch_in": "frame"}]},
        {"name": "D", "active": false, "components": [{"type": "Recorder"}]}]})");
    // D leaves no entry at all while it is inactive.
    EXPECT_EQ(journal(), (std::vector<std::string>{"A.create", "A.enable"}));
    tw.step();
    // Creation and enable run inside the switching hook; first frame waits for the next frame.
    EXPECT_EQ(without_frames(journal()),
              (std::vector<std::string>{"A.create", "A.enable", "A.first", "D.create", "D.enable"}));
    auto& d = tw.get<Recorder>("D");
    // D became active during the frame phase but does not join the phase in progress.
    EXPECT_EQ(d.frames, 0);
    journal().clear();
    tw.step();
    // D.first precedes A.frame although A comes first in the file, because the first-frame phase
    // covers the whole scene before any frame hook.
    EXPECT_EQ(journal(), (std::vector<std::string>{"D.first", "A.frame", "D.frame", "A.late", "D.late"}));
}

// No step separates the switches from the check, so the hooks must run inside set_active itself.
// Two off-and-on pairs give exactly four entries.
TEST_F(Lifecycle, EnableRunsOnEverySwitchOnAndCreationOnlyOnce) {
    tw.load(R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}]}]})");
    tw.step();
    SceneObject& a = tw.object("A");
    journal().clear();
    a.set_active(false);
    a.set_active(true);
    a.set_active(false);
    a.set_active(true);
    EXPECT_EQ(journal(), (std::vector<std::string>{"A.disable", "A.enable", "A.disable", "A.enable"}));
}

// Tells an object's own flag from its effective state: C keeps active_self() true while P being
// off makes active_in_scene() false.
TEST_F(Lifecycle, DeactivatedAncestorSilencesTheWholeSubtree) {
    tw.load(R"({"objects": [{"name": "P", "children": [
        {"name": "C", "components": [{"type": "Recorder"}]}]}]})");
    tw.step();
    SceneObject& p = tw.object("P");
    SceneObject& c = tw.object("P/C");
    p.set_active(false);
    EXPECT_TRUE(c.active_self());
    EXPECT_FALSE(c.active_in_scene());
    // Read after the switch-off, so the five steps below must add nothing to it.
    int before = tw.get<Recorder>("P/C").frames;
    tw.step(5);
    EXPECT_EQ(tw.get<Recorder>("P/C").frames, before);
    // Switching the child itself while the parent is off changes nothing in the scene.
    c.set_active(false);
    // The child's own flag has to be back on before the parent returns, otherwise C would stay
    // inactive in the scene.
    c.set_active(true);
    p.set_active(true);
    EXPECT_TRUE(c.active_in_scene());
    tw.step();
    // Only the one new frame counts; the five frames missed while off are not made up.
    EXPECT_EQ(tw.get<Recorder>("P/C").frames, before + 1);
}

// A stands before B in the file, so its frame hook runs first and switches B off in the middle of
// the frame phase. B was active when the step began and still gets no frame hook.
TEST_F(Lifecycle, ObjectSwitchedOffByAnEarlierHookMissesItsFrameHook) {
    tw.load(R"({"objects": [
        {"name": "A", "components": [{"type": "Recorder", "target": "B", "switch_in": "frame", "switch_to": false}]},
        {"name": "B", "components": [{"type": "Recorder"}]}]})");
    tw.step();
    EXPECT_EQ(tw.get<Recorder>("B").frames, 0);
    // Shows that the count of 0 comes from a real switch-off and not from B having been inactive
    // all along.
    EXPECT_NE(std::find(journal().begin(), journal().end(), "B.disable"), journal().end());
}

/// On its first frame, records whether its partner is active in the scene.
struct PartnerCheck : Behaviour {
    Ref<SceneObject> partner;
    bool partner_active_at_first_frame = false;
    // Tells a hook that did not run from a partner that was inactive, since both leave the other
    // flag false.
    bool ran = false;
    void on_first_frame() override {
        ran = true;
        partner_active_at_first_frame = partner->active_in_scene();
    }
    static constexpr auto fields = std::tuple{field("partner", &PartnerCheck::partner)};
};

// X and Y each look at the other. If X's first-frame hook ran at the moment X was switched on, Y
// could still be off. The switch happens during the first-frame phase, and one step is enough for
// both new hooks to run as well.
TEST_F(Lifecycle, TwoObjectsSwitchedOnInOneHookAreBothActiveForEitherFirstFrame) {
    ComponentRegistry::instance().add<PartnerCheck>("PartnerCheck");
    tw.load(R"({"objects": [
        {"name": "Switcher", "components": [{"type": "Recorder", "target": "X", "second": "Y", "switch_in": "first"}]},
        {"name": "X", "active": false, "components": [{"type": "PartnerCheck", "partner": "Y"}]},
        {"name": "Y", "active": false, "components": [{"type": "PartnerCheck", "partner": "X"}]}]})");
    tw.step();
    auto& x = tw.get<PartnerCheck>("X");
    auto& y = tw.get<PartnerCheck>("Y");
    EXPECT_TRUE(x.ran);
    EXPECT_TRUE(y.ran);
    EXPECT_TRUE(x.partner_active_at_first_frame);
    EXPECT_TRUE(y.partner_active_at_first_frame);
}

// After the first step both counters are 1. Three steps with only the Recorder disabled leave it
// at 1 and bring the Ticker to 1 + 3 = 4, although both sit on the same object.
TEST_F(Lifecycle, ComponentSwitchStopsOnlyThatComponent) {
    tw.load(R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}, {"type": "Ticker"}]}]})");
    tw.step();
    auto& r = tw.get<Recorder>("A");
    auto& t = tw.get<Ticker>("A");
    r.set_enabled(false);
    tw.step(3);
    EXPECT_EQ(r.frames, 1);
    EXPECT_EQ(t.frames, 4);
    r.set_enabled(true);
    tw.step();
    EXPECT_EQ(r.frames, 2);
}

// A component disabled in the data gets no creation hook even though its object is active. The
// whole step passes with an empty journal, and enabling it later starts the usual sequence from
// create.
TEST_F(Lifecycle, DisabledComponentInDataIsCreatedOnlyWhenEnabled) {
    tw.load(R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "enabled": false}]}]})");
    tw.step();
    EXPECT_TRUE(journal().empty());
    tw.get<Recorder>("A").set_enabled(true);
    tw.step();
    EXPECT_EQ(without_frames(journal()), (std::vector<std::string>{"A.create", "A.enable", "A.first"}));
}

// destroy() only marks the tree: references and name lookups work until the next step ends. In the
// closing journal the disable hooks go parent first, while the destroy hooks go child first.
TEST_F(Lifecycle, DestroyTakesEffectAtTheEndOfTheFrame) {
    tw.load(R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}],
                             "children": [{"name": "Kid", "components": [{"type": "Recorder"}]}]}]})");
    tw.step();
    SceneObject& a = tw.object("A");
    Ref<SceneObject> ref(a);
    // References are taken to both parent and child, to show that destroying the parent empties
    // references into its subtree too.
    Ref<SceneObject> kid = a.child("Kid");
    tw->destroy(a);
    EXPECT_TRUE(ref);
    EXPECT_TRUE(tw->find("A"));
    journal().clear();
    tw.step();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(kid);
    EXPECT_FALSE(tw->find("A"));
    // The frame still ran; then the tree was switched off and destroyed, children first.
    EXPECT_EQ(journal(), (std::vector<std::string>{"A.frame", "Kid.frame", "A.late", "Kid.late", "A.disable",
                                                   "Kid.disable", "Kid.destroy", "A.destroy"}));
    // Using an empty reference throws instead of following a null pointer; here it is called
    // straight from the test, so the exception reaches the test.
    EXPECT_THROW(ref->name(), MissingReference);
}

// add() on an active object runs create and enable before it returns, and the new component takes
// part in the next step.
TEST_F(Lifecycle, ComponentAddedAtRunTimeGetsItsHooks) {
    tw.load(R"({"objects": [{"name": "A"}]})");
    auto& r = tw.object("A").add<Recorder>();
    EXPECT_EQ(journal(), (std::vector<std::string>{"A.create", "A.enable"}));
    tw.step();
    EXPECT_EQ(r.frames, 1);
}

/// In its creation hook, looks up objects by name and records which were found.
struct EarlyFinder : Behaviour {
    std::vector<std::string> names;
    // Filled in the order of names, not in scene order, and left out of the field list, so data
    // cannot set it.
    std::vector<std::string> found;
    void on_create() override {
        for (const auto& n : names)
            if (world().find(n)) found.push_back(n);
    }
    static constexpr auto fields = std::tuple{field("names", &EarlyFinder::names)};
};

// Main is the first object whose creation hook can run, so finding the later ones means the whole
// scene is built and active before any creation hook. MainCamera is found by its bare name
// although it is a child of Player.
TEST_F(Lifecycle, CreationHooksFindObjectsLaterInTheFile) {
    ComponentRegistry::instance().add<EarlyFinder>("EarlyFinder");
    // The finder comes first; its targets are later roots, a child of a later root, and an
    // object switched off in the data (which stays unfound).
    tw.load(R"({"objects": [
        {"name": "Main", "components": [{"type": "EarlyFinder",
            "names": ["Player", "MainCamera", "Sounds", "Hidden"]}]},
        {"name": "Player", "children": [{"name": "MainCamera"}]},
        {"name": "Sounds"},
        {"name": "Hidden", "active": false}]})");
    EXPECT_EQ(tw.get<EarlyFinder>("Main").found, (std::vector<std::string>{"Player", "MainCamera", "Sounds"}));
}

// The active state has to spread over the whole subtree before the first hook runs. If the
// children were switched on and run one at a time, Lamp would look for Switch while it was still
// inactive.
TEST_F(Lifecycle, SubtreeSwitchedOnLetsItsFirstHookFindLaterSiblings) {
    ComponentRegistry::instance().add<EarlyFinder>("EarlyFinder");
    tw.load(R"({"objects": [{"name": "Room", "active": false, "children": [
        {"name": "Lamp", "components": [{"type": "EarlyFinder", "names": ["Switch"]}]},
        {"name": "Switch"}]}]})");
    tw.object("Room").set_active(true);
    EXPECT_EQ(tw.get<EarlyFinder>("Room/Lamp").found, (std::vector<std::string>{"Switch"}));
}

// The old scene's disable and destroy hooks finish before the new scene's creation hooks start,
// all inside the second load and without a step.
TEST_F(Lifecycle, ReplacingTheSceneEndsEveryBehaviourOfTheOldOne) {
    tw.load(R"({"objects": [{"name": "Old", "components": [{"type": "Recorder"}]}]})");
    tw.step();
    Ref<SceneObject> old = tw->find("Old");
    journal().clear();
    tw.load(R"({"objects": [{"name": "New", "components": [{"type": "Recorder"}]}]})", "next");
    EXPECT_FALSE(old);
    EXPECT_EQ(journal(), (std::vector<std::string>{"Old.disable", "Old.destroy", "New.create", "New.enable"}));
    EXPECT_EQ(tw->scenes().active_name(), "next");
}

}  // namespace
}  // namespace dh::test
