/*
 * Checks positions, rotations and parenting of scene objects against values worked out by hand,
 * then the ways of looking objects up. The placement tests create objects in an empty scene and
 * read world values back straight after each change, without stepping. The last test loads a scene
 * of its own to compare world lookups with lookups below an object.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/test_world.h"

namespace dh::test {
namespace {

// Compares axis by axis with an absolute tolerance, so a failure shows which axis is off.
// GoogleTest reports the line inside this helper, not the caller's.
void expect_near(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

class Placements : public ::testing::Test {
protected:
    void SetUp() override { tw.load(R"({"objects": []})"); }
    TestWorld tw;
};

struct EdgeCase {
    float yaw;
    Vec3 scale;
    Vec3 local_edge;  // the hinge edge in the door's own frame
    float hx_c, hx_s, hz_c, hz_s;  // hinge = p + (hx_c*c + hx_s*s, 0, hz_c*c + hz_s*s)
};

// Pins the direction of a positive yaw. At yaw 90 the left edge of a 1.2 wide door, local (-0.6,
// 0, 0), lands at (2, 1, -2.4): c is 0 and s is 1, so the whole offset goes into +z.
TEST_F(Placements, DoorEdgesComeOutWhereTheHingeFormulasPutThem) {
    // Left edge: local -x for a door wide along x, local +z for one wide along z.
    const Vec3 p{2, 1, -3};
    // Includes angles off the axes and beyond 180, where a swapped sine or a wrong sign cannot
    // hide behind a zero.
    for (float yaw : {0.0f, 37.0f, 90.0f, 200.0f}) {
        const float c = std::cos(glm::radians(yaw)), s = std::sin(glm::radians(yaw));
        SceneObject& door = tw->create_object("door");
        door.placement().set_position(p);
        door.placement().set_euler_angles({0, yaw, 0});
        const float sx = 1.2f, sz = 0.1f;
        // wide along x: local (-sx/2, 0, 0) -> (px - c*sx/2, pz + s*sx/2)
        expect_near(door.placement().transform_point({-sx / 2, 0, 0}), {p.x - c * sx / 2, p.y, p.z + s * sx / 2});
        expect_near(door.placement().transform_point({sx / 2, 0, 0}), {p.x + c * sx / 2, p.y, p.z - s * sx / 2});
        // wide along z: local (0, 0, sz/2) -> (px + s*sz/2, pz + c*sz/2)
        expect_near(door.placement().transform_point({0, 0, sz / 2}), {p.x + s * sz / 2, p.y, p.z + c * sz / 2});
        expect_near(door.placement().transform_point({0, 0, -sz / 2}), {p.x - s * sz / 2, p.y, p.z - c * sz / 2});
    }
}

// The second argument of set_parent decides what is kept: true keeps the world pose, false the
// local one.
TEST_F(Placements, ReparentingKeepsTheWorldPoseOrTheLocalOne) {
    SceneObject& hinge = tw->create_object("hinge");
    hinge.placement().set_position({1, 0, 0});
    hinge.placement().set_euler_angles({0, 90, 0});
    SceneObject& door = tw->create_object("door");
    door.placement().set_position({3, 1, 0});
    door.placement().set_euler_angles({0, 10, 0});
    // The offset (2, 1, 0) seen from a hinge turned by 90 becomes local (0, 1, 2), and the local
    // yaw becomes 10 - 90 = -80.
    door.placement().set_parent(&hinge.placement(), true);
    EXPECT_EQ(door.parent(), &hinge);
    expect_near(door.placement().position(), {3, 1, 0});
    // The angle is recomposed from the parent's and the child's turns, so it gets a wider
    // tolerance than the positions.
    expect_near(door.placement().euler_angles(), {0, 10, 0}, 1e-3f);
    // Turning the hinge swings the door about it.
    hinge.placement().set_euler_angles({0, 0, 0});
    // With the hinge unturned, the local (0, 1, 2) adds directly to (1, 0, 0).
    expect_near(door.placement().position(), {1, 1, 2});
    SceneObject& other = tw->create_object("other");
    door.placement().set_parent(&other.placement(), false);
    // The new parent was given no pose, so world and local position must agree.
    expect_near(door.placement().position(), door.placement().local_position());
    door.placement().set_parent(nullptr);
    EXPECT_EQ(door.parent(), nullptr);
}

TEST_F(Placements, ChildFollowsItsParentsScaleAndRotation) {
    SceneObject& parent = tw->create_object("p");
    SceneObject& child = tw->create_object("c", &parent);
    child.placement().set_local_position({0, 0, 1});
    parent.placement().set_local_scale({2, 2, 2});
    // The parent's scale stretches the child's offset: 1 * 2 = 2 along z.
    expect_near(child.placement().position(), {0, 0, 2});
    parent.placement().set_euler_angles({0, 90, 0});
    // A yaw of 90 carries +z onto +x, taking the scaled offset with it.
    expect_near(child.placement().position(), {2, 0, 0});
    // The direction keeps unit length although the parent is scaled by 2.
    expect_near(child.placement().forward(), {1, 0, 0});
    // Setting a world position has to undo the parent's turn and scale first; the local height
    // becomes 5 / 2 = 2.5.
    child.placement().set_position({0, 5, 0});
    expect_near(child.placement().position(), {0, 5, 0});
}

TEST_F(Placements, LookAtTurnsForwardTowardsThePoint) {
    SceneObject& o = tw->create_object("o");
    o.placement().set_position({1, 1, 1});
    o.placement().look_at({4, 1, 5});
    // The way from (1, 1, 1) to (4, 1, 5) is (3, 0, 4), of length 5, which gives (0.6, 0, 0.8).
    // Both points have the same height, so up stays vertical.
    expect_near(o.placement().forward(), {0.6f, 0, 0.8f});
    expect_near(o.placement().up(), {0, 1, 0});
}

// "null" is an ordinary object name here and must work as a path step.
TEST_F(Placements, LookupsByNamePathTagAndChild) {
    tw.load(R"({"objects": [
        {"name": "MainCamera", "tag": "MainCamera", "children": [{"name": "null", "children": [{"name": "flashlight", "active": false}]}]},
        {"name": "Hidden", "active": false, "tag": "Enemy"},
        {"name": "Enemy", "tag": "Enemy"}]})");
    EXPECT_TRUE(tw->find("MainCamera"));
    EXPECT_FALSE(tw->find("Hidden"));  // name lookups see active objects only
    // The inactive "Hidden" carries the same tag and comes first in the file, yet it is passed
    // over.
    EXPECT_EQ(tw->find_with_tag("Enemy")->name(), "Enemy");
    EXPECT_EQ(tw->find_all_with_tag("Enemy").size(), 1u);
    SceneObject& cam = tw.object("MainCamera");
    EXPECT_TRUE(cam.find("null/flashlight"));  // child paths see inactive children too
    EXPECT_FALSE(cam.find("null/torch"));
    EXPECT_EQ(cam.placement().find("null/flashlight")->object().name(), "flashlight");
    EXPECT_TRUE(tw->find("MainCamera/null"));
    // The same object was found from the camera above; from the world it is hidden because it is
    // inactive.
    EXPECT_FALSE(tw->find("MainCamera/null/flashlight"));
}

}  // namespace
}  // namespace dh::test
