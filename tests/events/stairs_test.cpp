#include "events/stairs_triggers.h"
#include "platform/render/mesh_renderer.h"
#include "tests/events/events_fixture.h"

namespace dh::test {
namespace {

using piece::thing;
using piece::volume;

/// The stairs section: the start trigger, the jump scare (light, figure, fading screen, the
/// character it moves and where to), the two that switch the section off, the breathing triggers.
Json stairs() {
    Json scare = volume("ScareTrig", 10,
                        {{"type", "ScareJump_Stairs"}, {"shockaudio", piece::clip()}, {"LightScareJump", "Light"},
                         {"ScareJump", "Figure"}, {"FaderObject", "Fader"}, {"Character", "Walker"}, {"X", "Spot"}});
    scare["active"] = false;
    scare["components"].push_back({{"type", "AudioSource"}});
    Json fader = {{"name", "Fader"},
                  {"active", false},
                  {"components", Json::array({{{"type", "MeshFilter"}, {"mesh", "quad"}},
                                              {{"type", "MeshRenderer"},
                                               {"material", {{"kind", "transparent"}, {"colors", {{"_Color", {1, 1, 1, 1}}}}}}}})}};
    Json el1 = {{"type", "eliminate_stairs_1"}, {"stairs", "Stairs"}, {"me", "Me1"},   {"him", "Him"},
                {"sounds", "StairSounds"},      {"main", "MainPart"}, {"sound", piece::clip()}, {"source", "Snd"}};
    Json el2 = {{"type", "eliminate_stairs_2"}, {"stairs", "Stairs"}, {"me", "Me2"},
                {"him", "Him"},                 {"sounds", "StairSounds"}, {"main", "MainPart"}};
    return piece::scene(Json::array({
        piece::body(), piece::source("Snd"), thing("Light", false), thing("Figure", false), fader,
        {{"name", "Walker"}, {"position", {0, 0, 30}}}, {{"name", "Spot"}, {"position", {7, 2, -3}}},
        thing("StairSounds", false), thing("Stairs"), thing("Him"), thing("MainPart"), thing("Me1"), thing("Me2"),
        volume("Start", 0, {{"type", "Start_Stairs"}, {"Sounds", "StairSounds"}, {"ScareJumpStairs", "ScareTrig"}}),
        scare, volume("Elim1", 20, el1), volume("Elim2", 30, el2),
        volume("EnterBreath", 40, {{"type", "enter_LF_Breather"}}),
        volume("ExitBreath", 50, {{"type", "exit_LF_Breather"}}),
    }));
}

class Stairs : public EventsTest {
protected:
    void SetUp() override {
        load(stairs());
        step();
    }
    void visit(const std::string& path) {
        enter(path);
        leave();
    }
    events::ScareJump_Stairs& scare() { return get<events::ScareJump_Stairs>("ScareTrig"); }
    float alpha() { return get<MeshRenderer>("Fader").material()->get_color("_Color").a; }
    float breath() { return fkey("breather_sound"); }
};

TEST_F(Stairs, TheStartBringsTheSoundsAndTheScareOnEveryEntry) {
    visit("Start");
    EXPECT_TRUE(on("StairSounds"));
    EXPECT_TRUE(on("ScareTrig"));
    EXPECT_FLOAT_EQ(breath(), 0.5f);
    object("StairSounds").set_active(false);
    tw->prefs().set_float("breather_sound", 0.2f);
    visit("Start");
    EXPECT_TRUE(on("StairSounds"));
    EXPECT_FLOAT_EQ(breath(), 0.5f);
}

TEST_F(Stairs, TheJumpScareRunsItsTimelineOnceWithTheFadeAndTheBreathingSteps) {
    visit("Start");
    const double t = enter("ScareTrig");
    EXPECT_TRUE(on("Light"));
    EXPECT_TRUE(on("Figure"));
    EXPECT_TRUE(on("Fader"));
    ASSERT_EQ(heard_from("ScareTrig").size(), 1u);
    EXPECT_FLOAT_EQ(heard_from("ScareTrig")[0].volume, 0.9f);
    leave();
    enter("ScareTrig");  // spent
    leave();
    EXPECT_EQ(heard_from("ScareTrig").size(), 1u);

    // Fade-in from 0.5 s: alpha grows by frame time / 3 and stops at 1 at 3.5 s.
    run_until(t + 0.5);
    EXPECT_TRUE(scare().lerping());
    run_until(t + 2);
    EXPECT_NEAR(alpha(), 1.5f / 3, 0.01f);
    run_until(t + 3.58);
    EXPECT_FLOAT_EQ(alpha(), 1);
    EXPECT_TRUE(on("Figure"));
    EXPECT_FLOAT_EQ(breath(), 0.3f);  // the breath trigger's restore at 1 s
    run_until(t + 3.6);
    EXPECT_FALSE(on("Figure"));
    EXPECT_FALSE(on("Light"));
    EXPECT_FLOAT_EQ(breath(), 0.4f);
    run_until(t + 3.8);
    EXPECT_EQ(object("Walker").placement().position(), Vec3(7, 2, -3));
    EXPECT_FLOAT_EQ(breath(), 0.3f);
    run_until(t + 4.5);
    EXPECT_FLOAT_EQ(breath(), 0.2f);
    EXPECT_TRUE(scare().deslerping());
    run_until(t + 6);
    EXPECT_NEAR(alpha(), 1.5f / 3, 0.01f);
    run_until(t + 7);
    EXPECT_FLOAT_EQ(breath(), 0.1f);
    run_until(t + 7.58);
    EXPECT_TRUE(on("Fader"));
    EXPECT_FLOAT_EQ(scare().deslerptime(), 0);
    run_until(t + 7.6);
    EXPECT_FALSE(on("Fader"));
}

TEST_F(Stairs, TheKeysLAndOTakeOverTheFadeAndTheFadeOutIsNeverRestored) {
    visit("Start");
    const double t = enter("ScareTrig");
    leave();
    // L during the fade-in starts it again from alpha 0.
    run_until(t + 2);
    press(Key::L);
    EXPECT_NEAR(alpha(), 0.02f / 3, 1e-4f);
    // O half-way into the new fade-in runs the fade-out from the full 3 s it has left.
    run_until(t + 3);
    press(Key::O);
    EXPECT_FALSE(scare().lerping());
    EXPECT_NEAR(alpha(), 2.98f / 3, 1e-4f);
    // The timed fade-out at 4.5 s goes on from there, and L during it restarts the fade-in.
    run_until(t + 5);
    EXPECT_NEAR(alpha(), 1 - (5 - 3 + 0.02f) / 3, 0.01f);
    press(Key::L);
    EXPECT_TRUE(scare().lerping());
    EXPECT_FALSE(scare().deslerping());
    EXPECT_NEAR(alpha(), 0.02f / 3, 1e-4f);
    // Once the fade-out has run down, O finds nothing left to fade.
    run_until(t + 7.5);
    press(Key::O);
    run_until(t + 12);
    EXPECT_FLOAT_EQ(scare().deslerptime(), 0);
    press(Key::O);
    EXPECT_FLOAT_EQ(scare().deslerptime(), 0);
}

TEST_F(Stairs, TheFirstEliminationRunsOnceAndTheSecondOnEveryEntry) {
    visit("Elim1");
    for (const char* o : {"Stairs", "StairSounds", "MainPart", "Him"}) EXPECT_FALSE(on(o)) << o;
    EXPECT_TRUE(on("Me1"));
    ASSERT_EQ(heard_from("Snd").size(), 1u);
    EXPECT_FLOAT_EQ(heard_from("Snd")[0].volume, 0.6f);
    object("Stairs").set_active(true);
    visit("Elim1");
    EXPECT_TRUE(on("Stairs"));
    EXPECT_EQ(heard_from("Snd").size(), 1u);

    visit("Elim2");
    for (const char* o : {"Stairs", "MainPart", "Me2", "Him"}) EXPECT_FALSE(on(o)) << o;
    object("Stairs").set_active(true);
    visit("Elim2");
    EXPECT_FALSE(on("Stairs"));
}

TEST_F(Stairs, TheBreathingTriggersAndTheRestoreInsideTheFirstSecond) {
    // The scene's first frame ran in SetUp; the breath trigger entered at once is undone at 1 s.
    visit("EnterBreath");
    EXPECT_FLOAT_EQ(breath(), 0.6f);
    run_until(1.04);
    EXPECT_FLOAT_EQ(breath(), 0.3f);
    EXPECT_TRUE(tw.logged("sound level: 0.3"));
    // Later entries are not undone.
    visit("EnterBreath");
    run_until(3);
    EXPECT_FLOAT_EQ(breath(), 0.6f);
    visit("ExitBreath");
    EXPECT_FLOAT_EQ(breath(), 0.3f);
    tw->prefs().set_float("breather_sound", 0.6f);
    visit("ExitBreath");
    EXPECT_FLOAT_EQ(breath(), 0.3f);
}

}  // namespace
}  // namespace dh::test
