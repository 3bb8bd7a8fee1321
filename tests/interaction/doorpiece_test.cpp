/*
 * Covers the look that is built onto a plain door and the screen dot that tells the player a door
 * is in reach. The door tests load a box with a `DoorPiece` and a `Door`, check the parts and the
 * frame right after loading, and then step so that the hinge takes the door and its parts while
 * the frame stays behind. Copies and doors with a model of their own are checked for parts that
 * would be doubled or replaced. The cue tests place a camera in front of a door and read the dot's
 * colour and size as the view, the stereo viewer and the game state change.
 */
#include <string>
#include <vector>

#include "core/GameGlobals.h"
#include "interaction/Detection.h"
#include "interaction/Door.h"
#include "interaction/DoorPiece.h"
#include "interaction/ReachCue.h"
#include "platform/physics/box_collider.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/ui/image.h"
#include "tests/interaction/interaction_fixture.h"

namespace dh::test {
namespace {

using interaction::Door;
using interaction::ReachCue;

/// A door of `scale` at `position` with the piece's look and a Door hinged on `side`, no collider.
json piece(Vec3 position, Vec3 scale, const std::string& side) {
    // `DoorPiece` has to stay the first component, since a later test sets `build_frame` through
    // index 0.
    return {{"name", "D"},
            {"tag", "Door"},
            {"position", vec(position)},
            {"scale", vec(scale)},
            {"components", json::array({{{"type", "DoorPiece"}}, {{"type", "Door"}, {"HingeSide", side}}})}};
}

// Looks at direct children only. The pointers do not own the objects, so they hold only as long as
// the objects stay in the scene.
std::vector<SceneObject*> children_named(SceneObject& o, const std::string& name) {
    std::vector<SceneObject*> out;
    for (const auto& c : o.children())
        if (c->name() == name) out.push_back(c.get());
    return out;
}

// Describes a door by world axes, so that one test body serves doors wide in x and doors wide in
// z.
struct PieceCase {
    const char* what;
    Vec3 scale;
    const char* side;
    Vec3 across;  // the width axis
    Vec3 out;     // the faces' normal
    float hinge;  // +1: the hinge edge lies along +across, -1: along -across
};

class DoorPieceLook : public InteractionTest, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(DoorPieceLook, PartsKeepTheirSizeAndSitOnTheRightEdgesAndTheFrameStays) {
    const PieceCase& c = GetParam();
    const Vec3 at{1, 1.05f, 2};
    load(scene_of(json::array({floor_object(), piece(at, c.scale, c.side)})));
    SceneObject& d = tw.object("D");
    Door& door = *d.get<Door>();
    // The dot product with a unit axis picks one component of the scale: for WideZLeft the width
    // is 1.2 and the thickness 0.05.
    const float width = glm::dot(c.scale, c.across), height = c.scale.y, thick = glm::dot(c.scale, c.out);

    ASSERT_TRUE(d.get<BoxCollider>()) << "a collider is added when the door has none";
    ASSERT_TRUE(d.get<MeshRenderer>());
    EXPECT_EQ(children_named(d, "panel").size(), 4u);
    EXPECT_EQ(children_named(d, "hinge knuckle").size(), 2u);
    const auto handles = children_named(d, "handle");
    ASSERT_EQ(handles.size(), 2u);
    for (SceneObject* h : handles) {
        // Taken relative to the door's centre. Multiplied by the hinge's sign, a position along
        // the width is negative on the free side, so the one comparison below works for left and
        // right hinges.
        const Vec3 p = h->placement().position() - at;
        // Near the free edge, one on each face, a metre above the bottom, at its own size.
        EXPECT_LT(glm::dot(p, c.across) * c.hinge, -width / 2 + 0.2f);
        EXPECT_NEAR(std::abs(glm::dot(p, c.out)), thick / 2 + 0.05f, 1e-4f);
        // The door's bottom is at 1.05 - 1.05 = 0 for a height of 2.1, so the handle sits at y =
        // 1.03. A door 2 high has its bottom at 0.05 and its handle at 1.08.
        EXPECT_NEAR(h->placement().position().y, at.y - height / 2 + 1.03f, 1e-4f);
        // The handle is a child of a door that is itself stretched, so its local scale must undo
        // the door's scale. The world size shows whether it does, as it is the same for doors of
        // different proportions.
        const Vec3 s = h->placement().lossy_scale();
        EXPECT_NEAR(glm::dot(s, c.across), 0.13f, 1e-4f);
        EXPECT_NEAR(s.y, 0.024f, 1e-4f);
    }
    // The two comparisons must differ, which means that one handle is on each face and not both on
    // the same one.
    EXPECT_NE(glm::dot(handles[0]->placement().position() - at, c.out) > 0,
              glm::dot(handles[1]->placement().position() - at, c.out) > 0);
    for (SceneObject* k : children_named(d, "hinge knuckle"))
        EXPECT_NEAR(glm::dot(k->placement().position() - at, c.across), c.hinge * width / 2, 1e-4f);

    SceneObject& frame = tw.object("D frame");
    const auto jambs = children_named(frame, "jamb");
    ASSERT_EQ(jambs.size(), 2u);
    for (SceneObject* j : jambs) {
        EXPECT_TRUE(j->get<BoxCollider>());
        // Half the width plus a gap of 0.006 plus 0.04 to the jamb's centre: 0.546 for a door 1
        // wide.
        EXPECT_NEAR(std::abs(glm::dot(j->placement().position() - at, c.across)), width / 2 + 0.006f + 0.04f, 1e-4f);
    }
    SceneObject& lintel = *children_named(frame, "lintel").at(0);
    EXPECT_NEAR(lintel.placement().position().y, at.y + height / 2 + 0.006f + 0.04f, 1e-4f);

    // The handles swing with the door; the frame stays where it was.
    step();
    // Taken after the step that moves the door under its hinge, so the distance measured below
    // comes from the swing alone.
    const Vec3 handle_before = handles[0]->placement().position();
    const Vec3 lintel_before = lintel.placement().position();
    door.start(door.Open());
    run_until_still(door);
    EXPECT_GT(glm::distance(handles[0]->placement().position(), handle_before), 0.5f);
    EXPECT_EQ(lintel.placement().position(), lintel_before);
}

// The sign of `hinge` follows the rule for the door's edges: left is -x on a door wide in x, but
// +z on one wide in z.
INSTANTIATE_TEST_SUITE_P(
    Table, DoorPieceLook,
    ::testing::Values(PieceCase{"WideXLeft", {1, 2.1f, 0.05f}, "Left", kRight, kForward, -1},
                      PieceCase{"WideXRight", {0.9f, 2, 0.04f}, "Right", kRight, kForward, 1},
                      PieceCase{"WideZLeft", {0.05f, 2.1f, 1.2f}, "Left", kForward, kRight, 1},
                      PieceCase{"WideZRight", {0.05f, 2.1f, 1}, "Right", kForward, kRight, -1}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(InteractionTest, CopyOfAPlacedDoorPieceHasOneSetOfPartsAndAFrameOfItsOwn) {
    load(scene_of(json::array({floor_object(), piece({0, 1.05f, 0}, {1, 2.1f, 0.05f}, "Left")})));
    step();
    // The first step has put the door under its hinge, hence the path. The copy brings the
    // finished parts along, so building them again would give 8 panels instead of 4. The frame is
    // an object of its own and is not copied with the door, so the copy has to make one.
    SceneObject& copy = tw->instantiate(tw.object("hinge/D"));
    step();
    EXPECT_EQ(children_named(copy, "panel").size(), 4u);
    EXPECT_EQ(children_named(copy, "handle").size(), 2u);
    EXPECT_EQ(children_named(copy, "handle plate").size(), 2u);
    EXPECT_EQ(children_named(copy, "handle stem").size(), 2u);
    EXPECT_EQ(children_named(copy, "hinge knuckle").size(), 2u);
    int frames = 0;
    for (const auto& root : tw->scene().roots()) frames += root->name() == "D frame" ? 1 : 0;
    EXPECT_EQ(frames, 2);
}

TEST_F(InteractionTest, DoorPieceKeepsAModelAndColliderTheSceneGives) {
    json d = piece({0, 1, 0}, {1, 2, 0.05f}, "Left");
    d["components"].push_back({{"type", "MeshFilter"}, {"mesh", "sphere"}});
    d["components"].push_back({{"type", "MeshRenderer"}, {"material", "materials/door_metal.json"}});
    d["components"].push_back({{"type", "SphereCollider"}});
    // With the frame switched off, looking it up by name must throw, as checked at the end.
    d["components"][0]["build_frame"] = false;
    load(scene_of(json::array({d})));
    SceneObject& o = tw.object("D");
    EXPECT_EQ(o.get_all<MeshRenderer>().size(), 1u);
    EXPECT_EQ(o.get_all<Collider>().size(), 1u);
    EXPECT_FALSE(o.get<BoxCollider>());
    EXPECT_THROW(tw.object("D frame"), std::runtime_error);
}

// ---- the reach cue ----

class ReachCueTest : public InteractionTest {
protected:
    // The camera is at the door's height and 2 away, looking along +z, so the door is in reach
    // from the first step on. Tests can therefore read the lit state without stepping again.
    void start(bool vr) {
        json objects = json::array(
            {door_object("D", {0, 1.5f, 2}, {0, 0, 0}, {1, 2, 0.05f}),
             {{"name", "MainCamera"},
              {"tag", "MainCamera"},
              {"position", vec({0, 1.5f, 0})},
              {"components", json::array({{{"type", "Camera"}}, {{"type", "Detection"}}})}},
             {{"name", "Cue"},
              {"components", json::array({{{"type", "Image"}, {"size", json::array({6, 6})}},
                                          {{"type", "ReachCue"}, {"detection", "MainCamera"}, {"dot", "."}}})}}});
        if (vr) objects.push_back({{"name", "Viewer"}, {"components", json::array({{{"type", "StereoViewer"}}})}});
        load(scene_of(objects));
        step();
    }
    ScreenImage& dot() { return tw.get<ScreenImage>("Cue"); }
    ReachCue& cue() { return tw.get<ReachCue>("Cue"); }
};

TEST_F(ReachCueTest, DotBrightensWhileADoorIsInReach) {
    start(false);
    EXPECT_EQ(dot().color, cue().lit);
    EXPECT_EQ(dot().size, Vec2(cue().lit_size));
    // Guards the comparisons around it: if lit and idle looked the same, the test could not tell
    // them apart.
    EXPECT_GT(cue().lit.a, cue().idle.a);
    EXPECT_GT(cue().lit_size, cue().idle_size);
    tw.object("MainCamera").placement().set_euler_angles({0, 180, 0});
    step();
    EXPECT_EQ(dot().color, cue().idle);
    EXPECT_EQ(dot().size, Vec2(cue().idle_size));
}

TEST_F(ReachCueTest, DotIsHiddenWhileTheStereoViewerDraws) {
    start(true);
    // Shows that a door is still in reach, so the dot is hidden because of the viewer and not for
    // want of a target.
    EXPECT_TRUE(tw.get<interaction::Detection>("MainCamera").InReach);
    EXPECT_EQ(dot().color.a, 0);
    EXPECT_FALSE(dot().visible());
    tw.object("Viewer").set_active(false);
    step();
    EXPECT_EQ(dot().color, cue().lit);
}

// Over, and while paused (it would sit over the pause prompt's controls and panels).
TEST_F(ReachCueTest, DotIsHiddenOnceTheGameIsOverAndWhilePaused) {
    start(false);
    // The state belongs to the world's shared globals, so it is saved here and put back at the
    // end.
    const core::MainGameState before = core::GameGlobals::of(tw.world()).mainGameState;
    for (core::MainGameState over : {core::MainGameState::GAME_OVER, core::MainGameState::END, core::MainGameState::PAUSE}) {
        core::GameGlobals::of(tw.world()).mainGameState = over;
        step();
        EXPECT_FALSE(dot().visible()) << static_cast<int>(over);
    }
    // Going back to the main state must light the dot again, which shows that hiding it does not
    // last beyond the state that caused it.
    core::GameGlobals::of(tw.world()).mainGameState = core::MainGameState::MAIN;
    step();
    EXPECT_EQ(dot().color, cue().lit);
    core::GameGlobals::of(tw.world()).mainGameState = before;
}

}  // namespace
}  // namespace dh::test
