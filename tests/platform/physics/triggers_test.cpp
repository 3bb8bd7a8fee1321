/*
 * Follows trigger volumes as bodies enter, leave, rest in them or are switched off, and checks the
 * events that TriggerProbe components record. A test places a volume and a body, steps the world,
 * and compares the probe's list of "enter" and "exit" texts with the whole expected list, so an
 * extra event fails as well as a missing one. Where the order between volumes matters,
 * trigger_journal() gives the events of the probes in one common sequence. Entries and exits are
 * found during simulation steps, so a change made between steps shows up after the next one.
 */
#include "tests/platform/physics/physics_support.h"

namespace dh::test {
namespace {

class Triggers : public PhysicsTest {
protected:
    TriggerProbe& probe(const std::string& path) { return tw.get<TriggerProbe>(path); }
    // Tests walk the player by setting move on this component. The value stays in force over the
    // following steps until it is set again.
    WalkInput& input() { return tw.get<WalkInput>("Player"); }
};

TEST_F(Triggers, PlayerWalkingThroughReportsOneEntryAndOneExitWithItsCollider) {
    // The zone is 2 deep around z = 5, so it spans z = 4 to 6, and the player starts well in front
    // of it.
    load_objects(floor_json() + "," + player_json({0, 0, 0}) + "," + trigger_json("Zone", {0, 1, 5}, {4, 2, 2}));
    input().move = {0, 0, 1};
    float z_at_entry = -1;
    // The loop ends on the step that reports the entry, so z_at_entry is the player's position at
    // that moment. The limit of 150 steps keeps it from running forever if no entry comes.
    for (int i = 0; i < 150 && probe("Zone").enters == 0; ++i) {
        tw.step();
        z_at_entry = tw.object("Player").placement().position().z;
    }
    // Exact shapes, not bounding boxes: the capsule's front (z + 0.4) has just reached the face at z = 4.
    EXPECT_GE(z_at_entry + 0.4f, 4.0f);
    // The entry may be reported a little after the first touch, because the player moves in whole
    // steps. An entry far too late would go past this margin.
    EXPECT_LT(z_at_entry + 0.4f, 4.0f + 0.13f);
    // Three more seconds take the player out at the far side, so the list then holds the exit as
    // well.
    tw.run_for(3);
    EXPECT_EQ(probe("Zone").events, (std::vector<std::string>{"enter Player", "exit Player"}));
    EXPECT_EQ(probe("Zone").materials, (std::vector<std::string>{"Player"}));
    EXPECT_EQ(probe("Zone").tags, (std::vector<std::string>{"Player"}));
}

TEST_F(Triggers, OnlyTheVolumesShapeCountsNotItsBounds) {
    // A 2 x 2 box turned 45 degrees is the square |x| + |z| <= 1.41; its bounds reach (1.41, 1.41).
    // The ball passes along x + z = 2, through the bounds but clear of the square.
    load_objects(R"({"name": "Diamond", "rotation": [0, 45, 0], "components": [
                        {"type": "BoxCollider", "is_trigger": true, "size": [2, 2, 2]}, {"type": "TriggerProbe"}]},
                    {"name": "Ball", "position": [-3, 0, 5], "components": [
                        {"type": "SphereCollider", "radius": 0.1}, {"type": "RigidBody", "use_gravity": false}]})");
    // Both components have the same size, so x + z stays at 2. This path runs about 1.41 from the
    // centre, while the square's face is at 1 and the ball's radius is 0.1, which leaves a gap of
    // about 0.3.
    tw.get<RigidBody>("Ball").set_velocity({4, 0, -4});
    tw.run_for(2);
    // The ball must really have passed; an empty list would mean nothing if it had been stopped on
    // the way.
    EXPECT_GT(tw.object("Ball").placement().position().x, 4);
    EXPECT_TRUE(probe("Diamond").events.empty());
    // The velocity set earlier still applies after the jump, so the position is the one thing that
    // changes between the two passes.
    tw.get<RigidBody>("Ball").set_position({-3.5f, 0, 3.5f});  // now along x + z = 0, through the middle
    tw.run_for(2);
    EXPECT_EQ(probe("Diamond").events, (std::vector<std::string>{"enter Ball", "exit Ball"}));
}

TEST_F(Triggers, FallingPropEntersAndLeavesOnceAndRestingReportsNothingMore) {
    load_objects(floor_json() + "," + trigger_json("Slab", {0, 5, 0}, {4, 1, 4}) +
                 R"(, {"name": "Prop", "position": [0, 9, 0], "components": [
                     {"type": "SphereCollider", "radius": 0.25}, {"type": "RigidBody"}]})");
    // The slab spans y = 4.5 to 5.5. In four seconds the prop falls through it and comes to rest
    // on the floor below, clear of the volume.
    tw.run_for(4);
    EXPECT_EQ(probe("Slab").events, (std::vector<std::string>{"enter Prop", "exit Prop"}));
    EXPECT_NEAR(tw.object("Prop").placement().position().y, 0.25, 0.02);
    EXPECT_EQ(probe("Slab").materials, (std::vector<std::string>{""}));
}

TEST_F(Triggers, BodyRestingInsideIsReportedOnce) {
    load_objects(floor_json() + "," + trigger_json("Zone", {0, 1, 0}, {4, 2, 4}) +
                 R"(, {"name": "Crate", "position": [0, 0.5, 0], "components": [{"type": "BoxCollider"}, {"type": "RigidBody"}]})");
    // Five seconds give the crate time to settle. If a body at rest were dropped from the
    // overlaps, an exit or a second entry would appear in the list.
    tw.run_for(5);
    EXPECT_EQ(probe("Zone").events, (std::vector<std::string>{"enter Crate"}));
}

TEST_F(Triggers, KinematicBodyMovedByItsPlacementFiresTheVolume) {
    load_objects(trigger_json("Gate", {5, 0, 0}, {1, 4, 4}) +
                 R"(, {"name": "Cart", "components": [{"type": "BoxCollider"}, {"type": "RigidBody", "is_kinematic": true}]})");
    for (int i = 1; i <= 100; ++i) {
        // The cart moves 0.1 per step and the gate is 1 deep, so it spends several steps inside
        // and cannot jump over it. It ends at x = 10, well past the gate.
        tw.object("Cart").placement().set_position({0.1f * static_cast<float>(i), 0, 0});
        tw.step();
    }
    EXPECT_EQ(probe("Gate").events, (std::vector<std::string>{"enter Cart", "exit Cart"}));
}

TEST_F(Triggers, StaticCollidersAndOtherVolumesNeverFireATrigger) {
    // The two volumes and the pillar overlap from the start, so each probe would have something to
    // report if static colliders or volumes counted.
    load_objects(trigger_json("Zone", {0, 0, 0}, {4, 4, 4}) + "," + trigger_json("Inner", {0, 0, 0}, {1, 1, 1}) +
                 R"(, {"name": "Pillar", "components": [{"type": "BoxCollider"}]})");
    tw.run_for(1);
    tw.object("Pillar").placement().set_position({0.5f, 0, 0});  // a moved static collider still does not count
    tw.run_for(1);
    EXPECT_TRUE(probe("Zone").events.empty());
    EXPECT_TRUE(probe("Inner").events.empty());
}

TEST_F(Triggers, EveryBehaviourOnTheTriggersObjectHearsTheEntry) {
    load_objects(floor_json() + R"(, {"name": "Zone", "position": [0, 1, 0], "components": [
        {"type": "BoxCollider", "is_trigger": true, "size": [4, 2, 4]}, {"type": "TriggerProbe"}, {"type": "TriggerProbe"}]},
        {"name": "Crate", "position": [0, 0.5, 0], "components": [{"type": "BoxCollider"}, {"type": "RigidBody"}]})");
    // The crate is inside from the start, and one step is enough for its entry to be reported to
    // both probes.
    tw.step();
    auto probes = tw.object("Zone").get_all<TriggerProbe>();
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(probes[0]->enters, 1);
    EXPECT_EQ(probes[1]->enters, 1);
}

TEST_F(Triggers, SwitchedOffVolumeReportsNoExitAndReportsTheBodyInsideWhenSwitchedOnAgain) {
    load_objects(floor_json() + "," + player_json({0, 0, 0}) + "," + trigger_json("Zone", {0, 1, 0}, {4, 2, 4}));
    tw.step();
    // This has to hold before the volume is switched off, since the rest of the test depends on
    // the player having been reported once.
    ASSERT_EQ(probe("Zone").events, (std::vector<std::string>{"enter Player"}));
    SceneObject& zone = tw.object("Zone");
    zone.set_active(false);
    tw.step(5);
    // While it is off the body walks out and back in: nothing is reported.
    input().move = {0, 0, 1};
    tw.run_for(1);
    input().move = {0, 0, -1};
    tw.run_for(1.5);
    input().move = {0, 0, 0};
    tw.run_for(1);
    // The walk has to end with the player inside the zone, which reaches from z = -2 to 2.
    // Otherwise the missing second entry below would be a fault of the walk and not of the volume.
    ASSERT_LT(std::abs(tw.object("Player").placement().position().z), 1.5f);
    EXPECT_EQ(probe("Zone").events, (std::vector<std::string>{"enter Player"}));
    // Switching the volume on again starts from nothing: it does not remember that the player was
    // inside before, so the player counts as a new entry.
    zone.set_active(true);
    tw.step();
    EXPECT_EQ(probe("Zone").events, (std::vector<std::string>{"enter Player", "enter Player"}));
}

TEST_F(Triggers, BodySwitchedOffInsideReportsNoExitAndReentersWhenSwitchedOn) {
    load_objects(trigger_json("Zone", {0, 0, 0}, {4, 4, 4}) +
                 R"(, {"name": "Ball", "components": [{"type": "SphereCollider"}, {"type": "RigidBody", "use_gravity": false}]})");
    tw.step();
    // Here the body is switched off and not the volume. The rule is the same: no exit when it
    // vanishes, and a new entry once it is back.
    tw.object("Ball").set_active(false);
    tw.step(3);
    EXPECT_EQ(probe("Zone").events, (std::vector<std::string>{"enter Ball"}));
    tw.object("Ball").set_active(true);
    tw.step();
    EXPECT_EQ(probe("Zone").events, (std::vector<std::string>{"enter Ball", "enter Ball"}));
}

TEST_F(Triggers, DisabledColliderComponentsTakeNoPart) {
    load_objects(R"({"name": "Zone", "components": [{"type": "BoxCollider", "is_trigger": true, "size": [4, 4, 4], "enabled": false},
                      {"type": "TriggerProbe"}]},
                    {"name": "Ball", "components": [{"type": "SphereCollider"}, {"type": "RigidBody", "use_gravity": false}]})");
    tw.step(3);
    EXPECT_TRUE(probe("Zone").events.empty());
    // The ball has been inside the whole time, so enabling the collider is enough to get its entry
    // on the next step.
    tw.object("Zone").get<BoxCollider>()->set_enabled(true);
    tw.step();
    EXPECT_EQ(probe("Zone").events, (std::vector<std::string>{"enter Ball"}));
    tw.object("Ball").get<SphereCollider>()->set_enabled(false);  // the body loses its only collider
    tw.step();
    // Losing the collider while inside adds no exit, just as when the whole object is switched
    // off.
    EXPECT_EQ(probe("Zone").events, (std::vector<std::string>{"enter Ball"}));
}

TEST_F(Triggers, EventsComeInSceneOrderOfVolumesThenOfBodies) {
    // Two volumes and two bodies, all overlapping from the first step.
    load_objects(trigger_json("B", {0, 0, 0}, {6, 6, 6}) + "," + trigger_json("A", {0, 0, 0}, {6, 6, 6}) +
                 R"(, {"name": "Second", "position": [1, 0, 0], "components": [{"type": "SphereCollider"}, {"type": "RigidBody", "use_gravity": false}]},
                    {"name": "First", "position": [-1, 0, 0], "components": [{"type": "SphereCollider"}, {"type": "RigidBody", "use_gravity": false}]})");
    tw.step();
    EXPECT_EQ(trigger_journal(), (std::vector<std::string>{"B: enter Second", "B: enter First", "A: enter Second",
                                                           "A: enter First"}));
    // Leaving: exits come before the entries of the same volume.
    tw.object("Second").placement().set_position({50, 0, 0});
    tw.step();
    // The four entries from the first step are still in the journal, so the two exits take places
    // 4 and 5, again with B before A.
    EXPECT_EQ(trigger_journal().size(), 6u);
    EXPECT_EQ(trigger_journal()[4], "B: exit Second");
    EXPECT_EQ(trigger_journal()[5], "A: exit Second");
}

TEST_F(Triggers, VolumeSwitchedOffByAnEarlierCallbackReportsNothingMore) {
    // The ball overlaps both volumes in the first step. First comes earlier in the scene, so its
    // callback switches Second off before Second's own entry has been delivered.
    load_objects(trigger_json("First", {0, 0, 0}, {4, 4, 4}, R"({"type": "SwitchOffOnEnter", "target": "Second"})") + "," +
                 trigger_json("Second", {0, 0, 0}, {4, 4, 4}) +
                 R"(, {"name": "Ball", "components": [{"type": "SphereCollider"}, {"type": "RigidBody", "use_gravity": false}]})");
    tw.step();
    // An event that was already due is dropped when its volume is no longer active, and so Second
    // is missing from the journal.
    EXPECT_EQ(trigger_journal(), (std::vector<std::string>{"First: enter Ball"}));
}

TEST_F(Triggers, VolumeCarriedByABodyMovesWithItAndIgnoresItsOwnBody) {
    // The player's own "Trigger" volume around it, as the stalker's line of sight needs.
    load_objects(floor_json() + "," +
                 player_json({0, 0, 0}, "", trigger_json("Trigger", {0, 1, 0}, {1.2f, 2.4f, 1.2f})) +
                 R"(, {"name": "Post", "position": [0, 0.5, 6], "components": [{"type": "BoxCollider"}, {"type": "RigidBody", "is_kinematic": true}]})");
    // The volume reaches 0.6 ahead of the player's centre and the capsule 0.4, so the volume gets
    // to the post before the body does.
    input().move = {0, 0, 1};
    tw.run_for(1.6);
    // The player's capsule is inside its own volume from the beginning but is left out, and so is
    // the static floor. The post has a body and is reported.
    EXPECT_EQ(probe("Player/Trigger").events, (std::vector<std::string>{"enter Post"}));
}

TEST_F(Triggers, PlayerBodyWithCollisionsOffFiresNoVolume) {
    load_objects(floor_json() + "," + player_json({0, 0, 0}) + "," + trigger_json("Zone", {0, 1, 5}, {4, 2, 2}));
    tw.get<CharacterBody>("Player").set_detect_collisions(false);
    input().move = {0, 0, 1};
    tw.run_for(3);
    // The player still walks with its collisions off and ends beyond the zone's far face at z = 6,
    // so the empty list is not due to a walk that fell short.
    EXPECT_GT(tw.object("Player").placement().position().z, 8);
    EXPECT_TRUE(probe("Zone").events.empty());
}

TEST_F(Triggers, LayersThatDoNotCollideDoNotMeetInVolumes) {
    load_objects(R"({"name": "Zone", "layer": 9, "components": [{"type": "BoxCollider", "is_trigger": true, "size": [4, 4, 4]}, {"type": "TriggerProbe"}]},
                    {"name": "Ball", "components": [{"type": "SphereCollider"}, {"type": "RigidBody", "use_gravity": false}]})");
    // The matrix that decides which layers bump into each other also filters trigger overlaps. The
    // ball has no layer of its own and counts as layer 0.
    phys().set_layers_collide(9, 0, false);
    tw.step(2);
    EXPECT_TRUE(probe("Zone").events.empty());
    // Allowing the pair again reports the ball on the next step, although it has not moved since
    // it was loaded.
    phys().set_layers_collide(9, 0, true);
    tw.step();
    EXPECT_EQ(probe("Zone").events, (std::vector<std::string>{"enter Ball"}));
}

TEST_F(Triggers, NoEventsAtTimeScaleZero) {
    load_objects(trigger_json("Zone", {0, 0, 0}, {4, 4, 4}) +
                 R"(, {"name": "Ball", "components": [{"type": "SphereCollider"}, {"type": "RigidBody", "use_gravity": false}]})");
    tw->time().set_scale(0);
    // At scale 0 game time stands still, so these ten frames bring no entry even though the ball
    // overlaps the zone from the start.
    tw.step(10);
    EXPECT_TRUE(probe("Zone").events.empty());
    tw->time().set_scale(1);
    // The overlap was not lost during the pause: the first step at normal speed reports it, once.
    tw.step();
    EXPECT_EQ(probe("Zone").events, (std::vector<std::string>{"enter Ball"}));
}

}  // namespace
}  // namespace dh::test
