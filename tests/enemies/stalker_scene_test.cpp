// The demo scene "stalker" as a player meets it: the figure walks in from 30 units and stops at
// the edge of sight, the health drains while the player stares, comes back while the player looks
// away (and the figure creeps closer meanwhile), and drains again when the player turns back.

#include <cmath>

#include "enemies/EnemyScript.h"
#include "enemies/StaticScreen.h"
#include "tests/enemies/enemies_fixture.h"

namespace dh::test {
namespace {

using enemies::EnemyScript;

class StalkerScene : public EnemyTest {
protected:
    void SetUp() override {
        tw->scenes().load_project();
        auto entry = tw->scenes().resolve("stalker");
        ASSERT_TRUE(entry);
        tw->scenes().load_now(*entry);
        tw->set_input_feed([this](World& w) { w.input().set_axis(Axis::MouseX, turning_ ? 1.0f : 0.0f); });
    }
    /// Turns the player body half round (22 frames of full "Mouse X").
    void turn_round() {
        turning_ = true;
        tw.step(22);
        turning_ = false;
    }
    float distance() {
        return glm::distance(tw.object("Enemy").placement().position(), tw.object("Player").placement().position());
    }
    EnemyScript& stalker() { return tw.get<EnemyScript>("Enemy"); }

private:
    bool turning_ = false;
};

TEST_F(StalkerScene, TheFigureCreepsUpWhileUnwatchedAndTheStaticFollowsTheDrain) {
    EXPECT_NEAR(distance(), 30, 0.2f);
    tw.run_for(2.2);
    EXPECT_TRUE(stalker().isVisible);
    EXPECT_NEAR(distance(), 25, 0.1f);  // frozen at the edge of sight
    EXPECT_LT(stalker().health, 100);
    tw.run_for(2.0);
    const float stared = stalker().health;
    EXPECT_LT(stared, 60);
    EXPECT_NEAR(tw.get<enemies::StaticScreen>("MainCamera/Static").theAlpha, (100 - stared) * 0.01f, 0.005f);
    const float seen_at = distance();

    turn_round();
    EXPECT_TRUE(stalker().isOffScreen);
    tw.run_for(4.0);
    EXPECT_EQ(stalker().health, 100);
    EXPECT_LT(distance(), seen_at - 8);  // it came on at its walking speed

    turn_round();
    tw.step(5);
    EXPECT_TRUE(stalker().isVisible);
    const float closer = distance();
    tw.run_for(1.0);
    EXPECT_NEAR(distance(), closer, 0.01f);  // frozen while watched
    EXPECT_LT(stalker().health, 85);
}

}  // namespace
}  // namespace dh::test
