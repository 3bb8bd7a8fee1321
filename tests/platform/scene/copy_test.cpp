/*
 * Copies a template object with a child at run time and checks the result. The template's
 * component refers to one object inside the tree and one outside it, so a copy must redirect the
 * first and keep the second. Tests share one fixture, which empties the global journal before
 * loading the inactive template.
 */
#include <gtest/gtest.h>

#include "tests/support/recorder.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

class TemplateCopy : public ::testing::Test {
protected:
    void SetUp() override {
        register_test_kinds();
        journal().clear();
        tw.load(R"({"objects": [
            {"name": "Outside"},
            {"name": "Segment", "active": false, "position": [1, 2, 3], "rotation": [0, 90, 0], "tag": "Stairs",
             "components": [{"type": "Recorder", "name": "seg", "target": "Segment/marker", "second": "Outside"}],
             "children": [{"name": "marker", "position": [0, 0, 1], "components": [{"type": "Ticker"}]}]}]})");
        tw.step();
    }
    TestWorld tw;
};

TEST_F(TemplateCopy, CopyIsDeepAndItsInnerReferencesPointIntoTheCopy) {
    SceneObject& original = tw.object("Segment");
    SceneObject& copy = tw->instantiate(original);
    EXPECT_NE(&copy, &original);
    EXPECT_EQ(copy.name(), "Segment");
    EXPECT_EQ(copy.tag(), "Stairs");
    EXPECT_FALSE(copy.active_self());  // keeps the template's flag
    auto& r = *copy.get<Recorder>();
    EXPECT_EQ(r.target.get(), copy.child("marker").get());
    EXPECT_EQ(r.second.get(), &tw.object("Outside"));
    EXPECT_EQ(r.tag_name, "seg");
    EXPECT_TRUE(copy.child("marker")->get<Ticker>());
    // World pose of the original, at the root.
    EXPECT_EQ(copy.parent(), nullptr);
    // The marker's local (0, 0, 1) turns by 90 degrees about y into (1, 0, 0); added to (1, 2, 3)
    // this gives x = 2, z = 3.
    Vec3 p = copy.child("marker")->placement().position();
    EXPECT_NEAR(p.x, 2, 1e-5);
    EXPECT_NEAR(p.z, 3, 1e-5);
}

TEST_F(TemplateCopy, CopyRunsItsHooksOnlyWhenSwitchedOn) {
    SceneObject& copy = tw->instantiate(tw.object("Segment"));
    // Still empty since before the scene loaded: neither the inactive template nor its copy has
    // run a hook.
    EXPECT_TRUE(journal().empty());
    copy.set_active(true);
    EXPECT_EQ(journal(), (std::vector<std::string>{"seg.create", "seg.enable"}));
    tw.step();
    EXPECT_EQ(copy.child("marker")->get<Ticker>()->frames, 1);
    // The original's marker sits under an inactive parent, so its ticker counts nothing.
    EXPECT_EQ(tw.object("Segment/marker").get<Ticker>()->frames, 0);
}

TEST_F(TemplateCopy, ManyCopiesAreIndependent) {
    std::vector<SceneObject*> copies;
    for (int i = 0; i < 50; ++i) copies.push_back(&tw->instantiate(tw.object("Segment")));
    copies[3]->child("marker")->set_name("renamed");
    EXPECT_EQ(copies[4]->child("marker")->name(), "marker");
    // The new name shows that copy 3 refers to its own marker.
    EXPECT_EQ(copies[3]->get<Recorder>()->target->name(), "renamed");
}

}  // namespace
}  // namespace dh::test
