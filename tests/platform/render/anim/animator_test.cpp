/*
 * Checks animation clips on their own and an Animator playing them inside a loaded scene. The clip
 * tests parse JSON and sample tracks directly, with no world. The others load a spider scene, set
 * triggers or speeds on its Animator, step the world and read the result back from the placements
 * of the body and its leg. A step is 0.02 s, so the expected poses follow from the step count and
 * the keys in the scene text.
 */
#include <gtest/gtest.h>

#include "platform/render/anim/anim_module.h"
#include "platform/render/anim/animator.h"
#include "platform/scene/scene_file.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

// A spider that idles (its body bobs) until "Walk", then walks (its leg swings); a one-shot
// "Rear" clip goes back to Idle when it ends.
const char* kSpider = R"({"objects": [{"name": "Spider", "components": [{"type": "Animator", "states": [
    {"name": "Idle", "clip": {"name": "idle", "loop": true, "tracks": [
        {"property": "position", "keys": [[0, 0, 0, 0], [1, 0, 1, 0], [2, 0, 0, 0]]}]},
     "on": {"Walk": "Walk", "Rear": "Rear"}},
    {"name": "Walk", "speed": 1, "clip": {"name": "walk", "tracks": [
        {"target": "Leg", "property": "rotation", "keys": [[0, 0, 0, 0], [0.5, 0, 90, 0], [1, 0, 0, 0]]},
        {"property": "position", "keys": [[0, 0, 0, 0], [1, 0, 0, 0]]}]},
     "on": {"Stop": "Idle"}},
    {"name": "Rear", "clip": {"name": "rear", "loop": false, "tracks": [
        {"property": "scale", "keys": [[0, 1, 1, 1], [0.5, 1, 2, 1]]}]}, "next": "Idle"}]}],
  "children": [{"name": "Leg"}]}]})";

class Animation : public ::testing::Test {
protected:
    // The component type has to be registered before a scene text names "Animator", so this comes
    // ahead of any load().
    void SetUp() override {
        register_anim_components();
        install_anim(tw.world());
    }
    void load(const std::string& json = kSpider) { tw.load(json); }
    // Looked up in the world at each call, as are the placements below, so a test holds no
    // reference from before a load.
    Animator& anim() { return tw.get<Animator>("Spider"); }
    Vec3 body() { return tw.object("Spider").placement().local_position(); }
    float leg_yaw() { return tw.object("Spider/Leg").placement().local_euler_angles().y; }
    TestWorld tw;
};

TEST(Clips, SamplesInterpolateBetweenKeysAndHoldAtTheEnds) {
    auto clip = AnimationClip::parse(nlohmann::json::parse(R"({"tracks": [
        {"property": "position", "keys": [[1, 0, 0, 0], [3, 4, -2, 8]]},
        {"property": "rotation", "keys": [[0, 0, 0, 0], [2, 0, 90, 0]]}]})"),
                                     "clip");
    // No "length" is given, so it comes from the latest key of the tracks: 3 from the position
    // track, not 2 from the rotation.
    EXPECT_EQ(clip->length, 3);
    const auto& pos = clip->tracks[0];
    EXPECT_EQ(AnimationClip::sample_vector(pos, 0), Vec3(0, 0, 0));  // before the first key
    // Time 2 is half way between the keys at 1 and 3, which gives half of (4, -2, 8).
    EXPECT_EQ(AnimationClip::sample_vector(pos, 2), Vec3(2, -1, 4));
    EXPECT_EQ(AnimationClip::sample_vector(pos, 9), Vec3(4, -2, 8));
    const Quat half = AnimationClip::sample_rotation(clip->tracks[1], 1);
    EXPECT_NEAR(to_euler(half).y, 45, 1e-3);
    EXPECT_NEAR(to_euler(AnimationClip::sample_rotation(clip->tracks[1], 5)).y, 90, 1e-3);
}

TEST(Clips, BadClipsNameThePlaceAndTheProblem) {
    struct Case {
        const char* json;
        const char* message;
    };
    // Each message is the clip's source name, the JSON path of the bad value and the problem. The
    // first case shows that two equal key times are refused too, not just falling ones.
    const Case cases[] = {
        {R"({"tracks": [{"property": "position", "keys": [[0, 0, 0, 0], [0, 1, 1, 1]]}]})",
         "walk.json: /tracks/0/keys/1: key times must increase (0.000000 after 0.000000)"},
        {R"({"tracks": [{"property": "colour", "keys": [[0, 0, 0, 0]]}]})",
         "walk.json: /tracks/0/property: expected \"position\", \"rotation\" or \"scale\", got \"colour\""},
        {R"({"tracks": [{"property": "scale", "keys": [[0, 1, 1]]}]})", "walk.json: /tracks/0/keys/0: expected [time, x, y, z]"},
        {R"({"tracks": [], "speed": 2})", "walk.json: /speed: unknown key (expected name, length, loop, tracks)"},
        {R"({"tracks": [{"property": "scale", "keys": []}]})", "walk.json: /tracks/0/keys: expected a list of [time, x, y, z] keys"},
    };
    for (const Case& c : cases) {
        try {
            AnimationClip::parse(nlohmann::json::parse(c.json), "walk.json");
            // Reached when the clip parses without an error. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << c.json;
        } catch (const AssetError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST_F(Animation, EntryStatePlaysAtTheStateSpeedAndLoops) {
    load();
    EXPECT_EQ(anim().current()->name, "Idle");
    tw.step(25);  // 0.5 s
    EXPECT_NEAR(body().y, 0.5f, 1e-4);
    anim().state("Idle")->speed = 0.5f;  // as a behaviour sets a named state's playback speed
    // The clip time goes on from 0.5 and gains 1 s x 0.5, reaching 1.0, where the idle clip has
    // its y = 1 key.
    tw.step(50);  // 1 s at half speed: clip time 1.0
    EXPECT_NEAR(body().y, 1.0f, 1e-4);
    EXPECT_NEAR(anim().state_time(), 1.0f, 1e-4);
    // The two speeds multiply: 4 for the animator x 0.5 for the state is 2.
    anim().speed = 4;  // the whole animator: clip time +2 per second
    tw.step(50);
    EXPECT_NEAR(anim().state_time(), 1.0f, 1e-3);  // 3.0 wrapped by the 2 s clip
    EXPECT_EQ(anim().state("Run"), nullptr);
}

TEST_F(Animation, TimeScaleZeroHoldsThePose) {
    load();
    // 0.2 s in, the body is between two keys and moving, so a clip that kept running would change
    // the pose compared below.
    tw.step(10);
    const Vec3 before = body();
    tw->time().set_scale(0);
    tw.step(20);
    EXPECT_EQ(body(), before);
}

TEST_F(Animation, TriggerMovesToItsStateAndIsUsedUp) {
    load();
    tw.step();
    // Setting a trigger just records it. The state changes in the next step, which also clears the
    // trigger.
    anim().set_trigger("Walk");
    EXPECT_TRUE(anim().trigger_set("Walk"));
    tw.step();
    EXPECT_EQ(anim().current()->name, "Walk");
    EXPECT_FALSE(anim().trigger_set("Walk"));
    tw.step(25);  // 0.5 s into walk (it starts at 0 in the frame of the transition): leg at 90 degrees
    EXPECT_NEAR(leg_yaw(), 90, 0.5);
    // A trigger that the current state does not use waits for a state that does.
    anim().set_trigger("Rear");
    tw.step(5);
    EXPECT_EQ(anim().current()->name, "Walk");
    // "Stop" leads to Idle in one step. "Rear" is still pending from Walk, and Idle uses it in the
    // step after, so the two transitions take a step each.
    anim().set_trigger("Stop");
    tw.step();
    EXPECT_EQ(anim().current()->name, "Idle");
    tw.step();
    EXPECT_EQ(anim().current()->name, "Rear");
}

TEST_F(Animation, ClipThatDoesNotLoopHoldsItsEndThenGoesToNext) {
    load();
    ASSERT_TRUE(anim().play("Rear"));
    // The scale's y goes from 1 to 2 in 0.5 s, so at 0.48 s it is 1 + 0.48 / 0.5 = 1.96. Two more
    // steps reach 0.52 s, past the end of the clip.
    tw.step(24);  // 0.48 s
    EXPECT_EQ(anim().current()->name, "Rear");
    EXPECT_NEAR(tw.object("Spider").placement().local_scale().y, 1.96f, 1e-3);
    tw.step(2);
    EXPECT_EQ(anim().current()->name, "Idle");
    EXPECT_FALSE(anim().play("Nope"));
}

TEST_F(Animation, BlendFadesFromTheOldPose) {
    std::string scene = kSpider;
    // 26 is the length of the text being searched for, which must match kSpider character for
    // character. If it is not found, replace() throws std::out_of_range.
    scene.replace(scene.find(R"("name": "Walk", "speed": 1)"), 26, R"("name": "Walk", "blend": 0.2)");
    load(scene);
    tw.step(25);
    const float idle_y = body().y;  // 0.5
    anim().set_trigger("Walk");
    tw.step(5);  // half way through the fade: idle, 0.1 s on, at half weight against walk's y = 0
    // The old state keeps playing while it fades: idle has reached y = 0.6, and half of that plus
    // half of walk's 0 is 0.3.
    EXPECT_NEAR(body().y, (idle_y + 0.1f) * 0.5f, 1e-4);
    // 0.3 s since the trigger is past the 0.2 s blend, so walk alone sets the pose.
    tw.step(10);
    EXPECT_NEAR(body().y, 0, 1e-4);
}

TEST_F(Animation, SwitchingTheObjectBackOnStartsAgainFromTheEntryState) {
    load();
    anim().set_trigger("Walk");
    tw.step(3);
    anim().set_trigger("Rear");  // pending in Walk
    tw.object("Spider").set_active(false);
    tw.object("Spider").set_active(true);
    // No step has run since the switch, so the return to the entry state does not wait for the
    // next frame.
    EXPECT_EQ(anim().current()->name, "Idle");
    EXPECT_FALSE(anim().trigger_set("Rear"));
}

TEST_F(Animation, UnknownTriggerIsAWarningNamingTheTriggers) {
    load();
    anim().set_trigger("Run");
    // The list joins the triggers of all the states, in alphabetical order. The unknown trigger is
    // not kept as pending, as the next check shows.
    EXPECT_TRUE(tw.logged("Animator on \"Spider\": no state has a trigger \"Run\" (triggers: Rear, Stop, Walk)"));
    EXPECT_FALSE(anim().trigger_set("Run"));
}

TEST_F(Animation, BadStatesStopTheLoad) {
    struct Case {
        const char* states;
        const char* message;
    };
    // The "Tail" message has no "field" part, unlike the others. Its clip is well formed, and the
    // fault shows just when the target is looked up under the object "S". A clip without a name is
    // reported as "inline".
    const Case cases[] = {
        {R"([{"name": "Idle", "on": {"Walk": "Walking"}}])",
         R"(<test scene>: /objects/0/components/0/states: field "states" of Animator: state "Idle": trigger "Walk" leads to )"
         R"(unknown state "Walking" (states: Idle))"},
        {R"([{"name": "A"}, {"name": "A"}])",
         R"(<test scene>: /objects/0/components/0/states: field "states" of Animator: state 1: two states named "A")"},
        {R"([{"name": "A", "next": "B"}])",
         R"(<test scene>: /objects/0/components/0/states: field "states" of Animator: state "A": "next" names unknown )"
         R"(state "B" (states: A))"},
        {R"([{"name": "A", "clip": {"tracks": [{"target": "Tail", "property": "scale", "keys": [[0, 1, 1, 1]]}]}}])",
         R"(<test scene>: /objects/0/components/0/states: state "A": clip "inline" animates "Tail", which is not a )"
         R"(child path of "S")"},
        {R"([{"name": "A", "clip": "animations/none.json"}])",
         R"(<test scene>: /objects/0/components/0/states: field "states" of Animator: animations/none.json: no such file)"},
    };
    for (const Case& c : cases) {
        try {
            tw.load(std::string(R"({"objects": [{"name": "S", "components": [{"type": "Animator", "states": )") + c.states + "}]}]}");
            ADD_FAILURE() << c.states;
        } catch (const SceneError& e) {
            // The start of the message is compared, so text may follow it.
            EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what();
        }
    }
}

}  // namespace
}  // namespace dh::test
