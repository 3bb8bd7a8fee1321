/*
 * Checks that state a world keeps per type is separate for each world, survives scene loads and
 * outlasts the last scene's destroy hooks, yet ends with the world. A keeper component counts into
 * that state from its hooks, and the tests read the counts back. The last test checks that a
 * world's objects leave the shared object table as well.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/scene/behaviour.h"
#include "platform/scene/registry.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

struct Tally {
    int count = 0;
    // Shared so that a test can hold the counter after the world is gone and read both its value
    // and who still owns it.
    std::shared_ptr<int> destroys_seen = std::make_shared<int>(0);
};

struct Other {
    int count = 7;
};

/// Counts into its world's Tally on every frame and when it is destroyed.
struct TallyKeeper : Behaviour {
    void on_frame() override { ++world().state<Tally>().count; }
    void on_destroy() override { ++*world().state<Tally>().destroys_seen; }
};

constexpr const char* kKeeperScene = R"({"objects": [{"name": "K", "components": [{"type": "TallyKeeper"}]}]})";

class WorldState : public ::testing::Test {
protected:
    void SetUp() override { ComponentRegistry::instance().add<TallyKeeper>("TallyKeeper"); }
};

TEST_F(WorldState, EachWorldHasItsOwnAndKeepsItAcrossSceneLoads) {
    TestWorld a, b;
    EXPECT_EQ(a->state<Tally>().count, 0) << "value-initialised on first use";
    EXPECT_EQ(&a->state<Tally>(), &a->state<Tally>());
    EXPECT_NE(&a->state<Tally>(), &b->state<Tally>());
    EXPECT_EQ(a->state<Other>().count, 7) << "one slot per kind";

    a.load(kKeeperScene);
    b.load(kKeeperScene);
    a.step(3);
    b.step(1);
    EXPECT_EQ(a->state<Tally>().count, 3);
    EXPECT_EQ(b->state<Tally>().count, 1);

    Tally* before = &a->state<Tally>();
    a.load(R"({"objects": [{"name": "Elsewhere"}]})");
    a.step(2);
    EXPECT_EQ(&a->state<Tally>(), before) << "a scene load keeps the world's state";
    // The new scene has no keeper, so its two frames add nothing to the 3 counted before.
    EXPECT_EQ(a->state<Tally>().count, 3);
    EXPECT_EQ(*a->state<Tally>().destroys_seen, 1) << "the replaced scene's keeper counted its end";
}

TEST_F(WorldState, GoesWithItsWorldAfterTheLastScene) {
    std::shared_ptr<int> seen;
    {
        TestWorld w;
        w.load(kKeeperScene);
        w.step();
        seen = w->state<Tally>().destroys_seen;
    }
    EXPECT_EQ(*seen, 1) << "the last scene's destroy hooks still reached the state";
    // The test's copy is the sole owner left, so the Tally holding the other one has been
    // destroyed.
    EXPECT_EQ(seen.use_count(), 1) << "the state went with the world";

    TestWorld next;
    EXPECT_EQ(next->state<Tally>().count, 0) << "a later world starts clean";
}

TEST_F(WorldState, AWorldsObjectsLeaveTheObjectTableWithIt) {
    // Compared as a difference, since objects from elsewhere may already be in the table.
    const std::size_t before = ObjectTable::live_count();
    Ref<SceneObject> kept;
    {
        TestWorld w;
        w.load(R"({"objects": [{"name": "A", "components": [{"type": "TallyKeeper"}],
                               "children": [{"name": "B"}]}]})");
        kept = Ref<SceneObject>(&w.object("A/B"));
        EXPECT_GT(ObjectTable::live_count(), before);
        // Built while the first world is still alive, so the same path A/B names two live objects
        // at once.
        TestWorld other;
        other.load(R"({"objects": [{"name": "A", "children": [{"name": "B"}]}]})");
        EXPECT_NE(Ref<SceneObject>(&other.object("A/B")).handle(), kept.handle()) << "handles unique across worlds";
    }
    EXPECT_EQ(ObjectTable::live_count(), before);
    EXPECT_FALSE(kept) << "a reference into a world that is gone reads empty";
}

}  // namespace
}  // namespace dh::test
