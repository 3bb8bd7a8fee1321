// The demo scene "stalker" as a player meets it: the figure walks in from 30 units and stops at
// the edge of sight, the health drains while the player stares, comes back while the player looks
// away (and the figure creeps closer meanwhile), and drains again when the player turns back.

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "enemies/EnemyScript.h"
#include "enemies/StaticScreen.h"
#include "platform/app/register_all.h"
#include "platform/app/runner.h"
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

TEST(StalkerRun, ATimelineCallsReduceDistanceByName) {
    // Three calls in the demo cut the stalker's follow distance from 3 by 1.1 each, past zero.
    register_all();
    TempDir dir;
    json timeline = json::array();
    for (int frame : {5, 6, 7}) timeline.push_back({{"frame", frame}, {"call", "Enemy:EnemyScript.ReduceDistance"}});
    std::ofstream(dir / "input.json") << timeline.dump();
    RunOptions o;
    o.scene = "stalker";
    o.frames = 10;
    o.dt = 0.02;
    o.input = dir / "input.json";
    o.prefs = dir / "prefs.json";
    o.trace = dir / "trace.jsonl";
    o.data = source_dir();
    o.watch = {"Enemy:EnemyScript.followDistance"};
    ASSERT_EQ(run(o), 0);
    std::vector<std::pair<int, float>> values;
    std::ifstream in(dir / "trace.jsonl");
    for (std::string line; std::getline(in, line);) {
        json e = json::parse(line);
        if (e["event"] == "watch") values.emplace_back(e["frame"].get<int>(), e["value"].get<float>());
        if (e["event"] == "log" && e["level"] != "info") ADD_FAILURE() << e.dump();
    }
    ASSERT_EQ(values.size(), 4u);
    const std::pair<int, float> expected[] = {{1, 3}, {5, 1.9f}, {6, 0.8f}, {7, -0.3f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(values[i].first, expected[i].first);
        EXPECT_NEAR(values[i].second, expected[i].second, 1e-5f);
    }
}

}  // namespace
}  // namespace dh::test
