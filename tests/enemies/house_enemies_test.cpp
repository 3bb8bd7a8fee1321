// The stalker of the real house (scene 1) as a player meets it: stepping into the activator by
// the path, anywhere across its width and whichever way the player happens to look, the figure
// ahead is seen (its eye line meets the player's "Trigger", not its own body or the player's
// capsule) and the static it switches on covers the whole view.

#include <string>

#include "enemies/EnemyScript.h"
#include "enemies/StaticScreen.h"
#include "platform/physics/mouse_look.h"
#include "tests/enemies/enemies_fixture.h"

namespace dh::test {
namespace {

using enemies::EnemyScript;

constexpr const char* kStalker = "Grounds/Enemies/Enemy";

class HouseStalker : public EnemyTest {
protected:
    void SetUp() override {
        tw->scenes().load_project();
        auto entry = tw->scenes().resolve("1");
        ASSERT_TRUE(entry);
        tw->scenes().load_now(*entry);
        tw.step();
    }
    EnemyScript& stalker() { return tw.get<EnemyScript>(kStalker); }
    /// Puts the player at `x` on the activator's line, looking by `yaw` and `pitch`.
    void stand_at(float x, float yaw, float pitch) {
        tw.object("Player").placement().set_position({x, 0, -44});
        tw.get<MouseLook>("Player").look(yaw, pitch);
        tw.step();
    }
};

struct EntryCase {
    float x;      // across the activator, which spans x -6.5 to 1.5
    float yaw;    // the player's look as it steps in; the figure stays inside the 0.8 cone
    float pitch;
};

TEST_F(HouseStalker, SteppingIntoTheActivatorAnywhereTheFigureIsSeenAndTheStaticCoversTheView) {
    EXPECT_FALSE(tw.object(kStalker).active_in_scene());
    const EntryCase cases[] = {{-2.5f, 15, -25}, {-6, -10, 10}, {-4, 0, 0}, {0, -20, -10}, {1.5f, -25, 0}};
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        stalker().isVisible = false;
        const int seen_before = count_logged("Enemy sees Trigger");
        stand_at(c.x, c.yaw, c.pitch);
        tw.step(2);
        EXPECT_TRUE(tw.object(kStalker).active_in_scene());
        EXPECT_TRUE(tw.object("MainCamera/Static").active_in_scene());
        EXPECT_FALSE(stalker().isOffScreen);
        EXPECT_TRUE(stalker().isVisible);
        EXPECT_GE(count_logged("Enemy sees Trigger"), seen_before + 2);
        if (first) {
            // Built on the frame it came on, with the camera turned and tilted.
            EXPECT_LT(tw.object("MainCamera").placement().forward().z, 0.9f);
            expect_overlay_covers_view(tw, "MainCamera", "MainCamera/Static");
            first = false;
        }
    }
    EXPECT_FALSE(tw.logged("Enemy sees Enemy"));
    EXPECT_FALSE(tw.logged("Enemy sees Player"));
    // Staring drains; the overlay follows and still covers the view as the player looks about.
    const float before = stalker().health;
    tw.run_for(1.0);
    EXPECT_NEAR(stalker().health, before - 20, 0.5f);
    EXPECT_NEAR(tw.get<enemies::StaticScreen>("MainCamera/Static").theAlpha, (100 - stalker().health) * 0.01f, 0.005f);
    tw.get<MouseLook>("Player").look(120, 30);
    tw.step();
    expect_overlay_covers_view(tw, "MainCamera", "MainCamera/Static");
}

}  // namespace
}  // namespace dh::test
