/*
 * Tests Detection, which casts a ray from the main camera each frame, and its work with Door.
 * Helpers place doors, boxes and trigger volumes at chosen distances along the ray; a test loads
 * them, steps frames with E up or down, and reads Detection's InReach, the door's state and the
 * debug overlay. A probe component on the camera keeps the frame's debug lines, which show whether
 * the hook ran to its end.
 */
#include <optional>
#include <vector>

#include "interaction/Detection.h"
#include "interaction/Door.h"
#include "platform/render/ui/debug_overlay.h"
#include "platform/render/ui/ui_system.h"
#include "tests/interaction/interaction_fixture.h"

namespace dh::test {
namespace {

using interaction::Detection;
using interaction::Door;

/// Keeps the debug lines of each frame as they stand after the GUI pass.
struct LineProbe : Behaviour {
    std::vector<DebugLine> lines;
    // Assigning copies the list, so a test can read it after the step has finished.
    void on_late_frame() override { lines = UiSystem::of(world()).debug_lines(); }
};

constexpr float kNear = 0.3f;  // the camera's near plane, where its rays start

/// The main camera at (0, 1.5, 0) looking along +z, carrying Detection (with `fields`).
json camera_object(json fields = json::object(), float x = 0) {
    // The given fields are laid over this object: a key such as Reach is added or replaced and the
    // type stays unless it is named.
    json detection = {{"type", "Detection"}};
    detection.update(fields);
    return {{"name", "MainCamera"},
            {"tag", "MainCamera"},
            {"position", vec({x, 1.5f, 0})},
            {"components", json::array({{{"type", "Camera"}}, detection, {{"type", "LineProbe"}}})}};
}

/// A door whose near face is `distance` from the ray's origin.
json door_ahead(const std::string& name, float distance, json fields = json::object()) {
    // 0.025 is half the door's depth of 0.05. For a distance of 2 the centre is at z = 2.325 and
    // the near face at 2.3, which is 2 from the near plane.
    return door_object(name, {0, 1, kNear + distance + 0.025f}, {0, 0, 0}, {1, 2, 0.05f}, std::move(fields));
}

/// A trigger volume on `layer` across the ray, its near face `distance` from the ray's origin.
json trigger_ahead(const std::string& name, float distance, const std::string& layer) {
    // 0.25 is half the volume's depth of 0.5, so a distance of 2 puts the centre at z = 2.55 and
    // the near face at 2.3.
    return {{"name", name},
            {"layer", layer},
            {"position", vec({0, 1.5f, kNear + distance + 0.25f})},
            {"scale", vec({1, 1, 0.5f})},
            {"components", json::array({{{"type", "BoxCollider"}, {"is_trigger", true}}})}};
}

class DetectionTest : public InteractionTest {
protected:
    // The probe's name must be registered before a scene that uses it is loaded.
    DetectionTest() { ComponentRegistry::instance().add<LineProbe>("LineProbe"); }

    // Steps once after loading, so InReach and the overlay already hold the first frame's result
    // when the reference is returned.
    Detection& start(json objects) {
        load(scene_of(std::move(objects)));
        Detection& d = tw.get<Detection>("MainCamera");
        step();
        return d;
    }
    // Takes effect from the next step and lasts until it is called again; a press of one frame is
    // hold_e(true), step(), hold_e(false).
    void hold_e(bool held) {
        on_input([held](Input& in, std::uint64_t) { in.set_key(Key::E, held); });
    }
    // Null when the overlay has no such entry, which is how the tests see that something is not
    // shown.
    const std::string* entry(const std::string& category, const std::string& title) {
        return debug_overlay(tw.world()).find(category, title);
    }
    /// The overlay as "category/title=value" lines in its order.
    std::vector<std::string> overlay() {
        std::vector<std::string> out;
        for (const auto& c : debug_overlay(tw.world()).categories())
            for (const auto& e : c.entries) out.push_back(c.name + "/" + e.title + "=" + e.value);
        return out;
    }
};

TEST_F(DetectionTest, OnlyTheFirstTaggedHitWithinReachIsADoor) {
    struct Case {
        const char* what;
        json objects;
        bool in_reach;
        std::optional<std::string> hit_tag;
    };
    // 3.99 and 4.01 lie just either side of the default Reach of 4. A case without a hit_tag
    // expects the ray to meet nothing, while "Untagged" means that it met something that has no
    // tag.
    const Case cases[] = {
        {"door at 3.99", json::array({door_ahead("D", 3.99f)}), true, "Door"},
        {"door at 4.01", json::array({door_ahead("D", 4.01f)}), false, std::nullopt},
        {"wall in front", json::array({door_ahead("D", 3), box_object("Wall", {0, 1, 2}, {2, 2, 0.1f}, "Wall")}),
         false, "Wall"},
        {"untagged prop", json::array({box_object("Crate", {0, 1.5f, 2}, {0.5f, 0.5f, 0.5f})}), false, "Untagged"},
        {"tag differs in case", json::array({box_object("Crate", {0, 1.5f, 2}, {0.5f, 0.5f, 0.5f}, "door")}), false,
         "door"},
        // The house keeps its trigger volumes on the layer rays ignore, so they do not hide its doors.
        {"trigger on the ignore-raycast layer in front",
         json::array({door_ahead("D", 3), trigger_ahead("Trigger", 2, "Ignore Raycast")}), true, "Door"},
        {"trigger on the default layer in front", json::array({door_ahead("D", 3), trigger_ahead("Trigger", 2, "Default")}),
         false, "Untagged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases are const, so the camera is added to a copy.
        json objects = c.objects;
        objects.push_back(camera_object());
        Detection& d = start(objects);
        step();
        EXPECT_EQ(d.InReach, c.in_reach);
        const std::string* tag = entry("Door", "HitTag");
        // Presence must agree before both sides are dereferenced below.
        ASSERT_EQ(tag != nullptr, c.hit_tag.has_value());
        if (tag) {
            EXPECT_EQ(*tag, *c.hit_tag);
        }
        EXPECT_EQ(*entry("Detection", "InReach"), c.in_reach ? "true" : "false");
        // HitTag is shown for whatever the ray meets, but the door's own entries only when a door
        // is in reach.
        EXPECT_EQ(entry("Door", "HingeSide") != nullptr, c.in_reach);
        EXPECT_EQ(entry("Door", "Running") != nullptr, c.in_reach);
    }
}

TEST_F(DetectionTest, OverlayShowsTheDoorInReachAndForgetsItWhenTheViewMovesAway) {
    Detection& d = start(json::array(
        {door_ahead("D", 2, {{"HingeSide", "Right"}, {"Speed", 2.5}, {"TimesMoveable", 3}}), camera_object()}));
    // Comparing the whole list also fixes the order of the entries and the way numbers are
    // written, such as 2.5 and 4.
    EXPECT_EQ(overlay(), (std::vector<std::string>{"Door/HitTag=Door", "Door/HingeSide=Right", "Door/Speed=2.5",
                                                   "Door/TimesMoveable=3", "Door/CurrentAngle=0\xc2\xb0",
                                                   "Door/Running=false", "Detection/InReach=true",
                                                   "Detection/Reach=4"}));
    // One frame with E down starts the swing. The 19 frames after it have the key up, so the swing
    // must carry on by itself.
    hold_e(true);
    step();
    hold_e(false);
    step(19);
    // The entry shows the yaw the door had when the frame's ray was cast, before its swing step.
    const float yaw = tw.object("hinge/D").placement().euler_angles().y;
    step();
    EXPECT_TRUE(d.InReach);
    EXPECT_EQ(*entry("Door", "Running"), "true");
    EXPECT_EQ(*entry("Door", "CurrentAngle"), interaction::angle_text(yaw));

    // Turned away: the ray meets nothing, and every door entry goes.
    tw.object("MainCamera").placement().set_euler_angles({0, 180, 0});
    step();
    EXPECT_FALSE(d.InReach);
    EXPECT_EQ(overlay(), (std::vector<std::string>{"Detection/InReach=false", "Detection/Reach=4"}));
}

TEST(DetectionAngleText, RoundsHalvesToTheEvenNeighbour) {
    struct Case {
        float degrees;
        const char* text;
    };
    // 89.5 and 90.5 both give 90, and 91.5 gives 92. 359.6 gives 360, as the text is not wrapped
    // round to 0.
    for (Case c : {Case{0, "0\xc2\xb0"}, Case{89.5f, "90\xc2\xb0"}, Case{90.5f, "90\xc2\xb0"},
                   Case{91.5f, "92\xc2\xb0"}, Case{270.4f, "270\xc2\xb0"}, Case{359.6f, "360\xc2\xb0"}})
        EXPECT_EQ(interaction::angle_text(c.degrees), c.text) << c.degrees;
}

TEST_F(DetectionTest, HoldingEKeepsTheDoorOpeningAndShutting) {
    // A door that opens by 30 degrees stays in the ray, 0.2 from its hinge, all the way.
    load(scene_of(json::array({door_ahead("D", 1.5f, {{"EndAngle", 30}}), camera_object(json::object(), -0.3f)})));
    // The camera stands at x = -0.3 and the hinge edge of the door, which is 1 wide and centred on
    // 0, at -0.5: hence the 0.2.
    Door& door = tw.get<Door>("D");
    step();
    hold_e(true);
    // Frame numbers at which Running turned true or false, found by comparing it with its value
    // after the previous step.
    std::vector<std::uint64_t> starts, ends;
    bool was_running = false;
    int state_at_start[2] = {-1, -1};
    for (int i = 0; i < 400; ++i) {
        step();
        // Checked on every frame, so two swings may not overlap even where one ends and the next
        // begins.
        EXPECT_LE(tw->scheduler().live_routines(), 1u) << "frame " << frame();
        if (door.Running && !was_running) {
            // Only the first two starts are recorded, as the array has two places.
            if (starts.size() < 2) state_at_start[starts.size()] = door.State;
            starts.push_back(frame());
        }
        if (!door.Running && was_running) ends.push_back(frame());
        was_running = door.Running;
    }
    // The checks below index into both lists, so the test must stop here if too few swings were
    // seen.
    ASSERT_GE(starts.size(), 3u);
    ASSERT_GE(ends.size(), 2u);
    // The first frame ran with E up and the key is down from the second, so the swing starts in
    // the very frame that sees it.
    EXPECT_EQ(starts[0], 2u);
    EXPECT_EQ(starts[1], ends[0] + 1) << "the next swing starts the frame after one ends";
    EXPECT_EQ(starts[2], ends[1] + 1);
    EXPECT_EQ(state_at_start[0], 0);
    EXPECT_EQ(state_at_start[1], 1) << "the second swing shuts the door";
}

TEST_F(DetectionTest, PressingEDuringASwingStartsNoOther) {
    Detection& d = start(json::array({door_ahead("D", 2, {{"TimesMoveable", 5}}), camera_object()}));
    Door& door = *tw.object("hinge/D").get<Door>();
    ASSERT_TRUE(d.InReach);
    // The first frame ran inside start, so frame 2 is the next one. Its press starts the swing;
    // those at 10, 11 and 30 fall while it is under way.
    on_input([](Input& in, std::uint64_t f) { in.set_key(Key::E, f == 2 || f == 10 || f == 11 || f == 30); });
    step(40);
    // After 41 frames the first swing is still running, which proves that every later press came
    // during it.
    EXPECT_TRUE(door.Running);
    EXPECT_EQ(tw->scheduler().live_routines(), 1u);
    EXPECT_EQ(door.State, 0);
    while (door.Running) step();
    EXPECT_EQ(door.n, 1);
}

TEST_F(DetectionTest, RunningIsReadOnTheBodyAndTheSwingStartedOnTheColliderObject) {
    // "Leaf" carries a kinematic body and a door behaviour that only tells whether it runs; its
    // child "Panel" carries the collider the ray hits and the door behaviour that swings, on a
    // pivot the scene gives it (both behaviours are switched off, so neither builds a hinge).
    auto objects_with = [](bool leaf_running) {
        // The two doors differ on purpose, Speed 5 on the leaf and 7 on the panel, so the overlay
        // tells which one was read. The leaf's turn of 30 degrees does the same for the angle.
        return json::array(
            {{{"name", "PanelHinge"}, {"position", vec({-0.5f, 1, 2.325f})}},
             {{"name", "Leaf"},
              {"position", vec({0, 1, 2.325f})},
              {"rotation", vec({0, 30, 0})},
              {"components", json::array({{{"type", "RigidBody"}, {"is_kinematic", true}},
                                          {{"type", "Door"}, {"enabled", false}, {"Running", leaf_running}, {"Speed", 5}}})},
              {"children",
               json::array({{{"name", "Panel"},
                             {"tag", "Door"},
                             {"scale", vec({1, 2, 0.05f})},
                             {"components", json::array({{{"type", "BoxCollider"}},
                                                          {{"type", "Door"},
                                                           {"enabled", false},
                                                           {"Speed", 7},
                                                           {"hinge", "PanelHinge"},
                                                           {"EndRot", vec({0, -90, 0})}}})}}})}},
             camera_object()});
    };
    // The panel's door is still at the start of both passes; only the leaf's Running differs, so
    // it alone decides whether E starts a swing.
    for (bool leaf_running : {true, false}) {
        SCOPED_TRACE(leaf_running ? "body's door running" : "body's door still");
        Detection& d = start(objects_with(leaf_running));
        Door& panel = *tw.object("Leaf/Panel").get<Door>();
        ASSERT_TRUE(d.InReach);
        EXPECT_EQ(*entry("Door", "Speed"), "7") << "the values come from the collider's object";
        EXPECT_EQ(*entry("Door", "CurrentAngle"), "30\xc2\xb0") << "the angle from the body's object";
        hold_e(true);
        step();
        hold_e(false);
        EXPECT_EQ(panel.Running, !leaf_running);
        // Quat(1, 0, 0, 0) is no rotation, which is how the scene places the pivot; any other
        // value after the one frame with E means that the swing has begun to turn it.
        EXPECT_EQ(tw.object("PanelHinge").placement().rotation() != Quat(1, 0, 0, 0), !leaf_running);
    }
}

TEST_F(DetectionTest, TaggedObjectWithoutADoorEndsTheFrameAtTheFirstUse) {
    Detection& d = start(json::array({box_object("Fake", {0, 1.5f, 2}, {1, 1, 0.1f}, "Door"), camera_object()}));
    LineProbe& probe = tw.get<LineProbe>("MainCamera");
    // These checks show where the hook stopped: InReach and the HitTag entry come before the Door
    // is needed, HingeSide and the debug line after it.
    EXPECT_TRUE(d.InReach);
    EXPECT_EQ(*entry("Door", "HitTag"), "Door");
    EXPECT_EQ(*entry("Detection", "InReach"), "true");
    EXPECT_EQ(entry("Door", "HingeSide"), nullptr);
    EXPECT_TRUE(probe.lines.empty()) << "the debug line comes after the door's entries";
    EXPECT_TRUE(tw.logged("missing reference in Detection.on_frame on \"MainCamera\": component Door"));

    // The wall moves away: the next frame runs whole.
    tw.object("Fake").set_active(false);
    // The ray now meets nothing, so no Door is needed and the hook gets as far as its debug line.
    step();
    EXPECT_FALSE(d.InReach);
    EXPECT_EQ(probe.lines.size(), 1u);
}

TEST_F(DetectionTest, DebugLineFollowsTheRayForTheWholeReachInItsColour) {
    start(json::array({door_ahead("D", 1), camera_object({{"Reach", 2.5}, {"DebugRayColor", json::array({1, 0, 0.5, 1})}})}));
    LineProbe& probe = tw.get<LineProbe>("MainCamera");
    ASSERT_EQ(probe.lines.size(), 1u);
    const DebugLine& line = probe.lines[0];
    EXPECT_NEAR(line.from.z, kNear, 1e-5f);
    EXPECT_NEAR(line.from.y, 1.5f, 1e-5f);
    // The line ends at 0.3 + 2.5 = 2.8, although the door's near face is at 1.3.
    EXPECT_NEAR(line.to.z, kNear + 2.5f, 1e-5f) << "Reach long, whatever the ray met";
    EXPECT_EQ(line.color, (Color{1, 0, 0.5f, 1}));
}

TEST_F(DetectionTest, NoMainCameraEndsTheHookQuietly) {
    load(scene_of(json::array({door_ahead("D", 1),
                               {{"name", "Eye"}, {"components", json::array({{{"type", "Detection"}}})}}})));
    // Eye has neither the MainCamera tag nor a Camera, and no other object has the tag, so each of
    // the three frames runs without a main camera.
    step(3);
    EXPECT_FALSE(tw.get<Detection>("Eye").InReach);
    // Not even the InReach entry is there, so the hook ended before writing anything to the
    // overlay.
    EXPECT_TRUE(debug_overlay(tw.world()).categories().empty());
}

}  // namespace
}  // namespace dh::test
