/*
 * Casts rays and lines into small scenes and checks which collider comes back first, with its
 * distance, normal, object and body. A test loads JSON objects into the fixture's world, queries
 * through phys(), and often changes something in between, such as an active flag, a mask or a
 * placement, to see the next query answer differently. World steps are taken where bodies have to
 * move or a placement has changed; other queries run straight after loading. The expected
 * distances follow from the positions and half sizes in the scene text, so a change to one needs a
 * change to the other.
 */
#include "platform/physics/capsule_collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/terrain_collider.h"
#include "tests/platform/physics/physics_support.h"

namespace dh::test {
namespace {

class Queries : public PhysicsTest {};

// A comma-separated list of objects without the enclosing array, the form load_objects takes. The
// wall is 1 deep around z = 3.5, so its faces lie at z = 3 and z = 4; the door is 0.2 deep around
// z = 6, with faces at 5.9 and 6.1.
const char* kWallBeforeDoor = R"(
    {"name": "Wall", "position": [0, 0, 3.5], "components": [{"type": "BoxCollider", "size": [4, 4, 1]}]},
    {"name": "Door", "tag": "Door", "position": [0, 0, 6], "components": [{"type": "BoxCollider", "size": [1, 2, 0.2]}]})";

TEST_F(Queries, RayReportsTheFirstColliderOnlyWithPointNormalAndDistance) {
    load_objects(kWallBeforeDoor);
    // Both boxes lie on this ray within its reach of 10, so the result depends on the nearest one
    // being chosen: the wall at 3 before the door at 5.9.
    auto hit = phys().raycast(Vec3(0), kForward, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Wall");
    EXPECT_EQ(hit->collider.get(), tw.object("Wall").get<BoxCollider>().get());
    EXPECT_NEAR(hit->distance, 3, 1e-3);
    EXPECT_NEAR(glm::distance(hit->point, Vec3(0, 0, 3)), 0, 1e-3);
    // The normal points out of the face that was hit, back towards the origin of the ray, and so
    // against kForward.
    EXPECT_NEAR(glm::distance(hit->normal, Vec3(0, 0, -1)), 0, 1e-3);
    // No step follows: an object made inactive has to drop out of the very next query.
    tw.object("Wall").set_active(false);
    hit = phys().raycast(Vec3(0), kForward, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Door");
    EXPECT_EQ(hit->object->tag(), "Door");
    EXPECT_NEAR(hit->distance, 5.9, 1e-3);
    EXPECT_FALSE(phys().raycast(Vec3(0), kForward, 5.8f));  // out of reach
}

TEST_F(Queries, RaysTakeTheCamerasRayTypeAndLineCastsStopAtTheirEnd) {
    load_objects(kWallBeforeDoor);
    // This ray comes from the far side and runs towards -z, so the door is now the first object,
    // met at its back face z = 6.1 after a distance of 3.9.
    Ray ray{{0, 0, 10}, {0, 0, -1}};
    auto hit = phys().raycast(ray, 100);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Door");
    // The segment ends at z = 6.2, which is 0.1 short of the door's back face at 6.1. The next one
    // ends at 6.0, inside the door, and has crossed that face.
    EXPECT_FALSE(phys().linecast({0, 0, 10}, {0, 0, 6.2f}));
    EXPECT_TRUE(phys().linecast({0, 0, 10}, {0, 0, 6.0f}));
    EXPECT_FALSE(phys().raycast(Vec3(0), Vec3(0), 10));  // no direction, no hit
}

// A hit carries two objects: the one that owns the collider and the one that owns the body the
// collider belongs to. Without a body both are the same object.
TEST_F(Queries, HitNamesTheCollidersObjectAndTheBodysObject) {
    // The lid has a collider but no body, so it becomes part of the crate's body. Its centre is at
    // z = 5 - 0.5 = 4.5 and its half depth is 0.1, which puts the near face at 4.4.
    load_objects(R"({"name": "Crate", "position": [0, 0, 5], "components": [{"type": "RigidBody", "use_gravity": false}],
                     "children": [{"name": "Lid", "position": [0, 0, -0.5], "components": [{"type": "BoxCollider", "size": [1, 1, 0.2]}]}]},
                    {"name": "Shelf", "position": [3, 0, 5], "components": [{"type": "BoxCollider"}]})");
    auto hit = phys().raycast(Vec3(0), kForward, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Lid");
    EXPECT_EQ(hit->body_object->name(), "Crate");
    EXPECT_EQ(hit->collider->attached_body(), tw.object("Crate").get<RigidBody>().get());
    EXPECT_NEAR(hit->distance, 4.4, 1e-3);
    hit = phys().raycast(Vec3(3, 0, 0), kForward, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Shelf");
    // With no RigidBody above the shelf, body_object falls back to the collider's own object
    // instead of being null, while attached_body is null.
    EXPECT_EQ(hit->body_object->name(), "Shelf");
    EXPECT_EQ(hit->collider->attached_body(), nullptr);
}

TEST_F(Queries, TheIgnoreRaycastLayerIsSkippedByDefaultAndMasksSelectLayers) {
    // Three equal panes stand one behind the other, so the name of the first hit shows exactly
    // which layers the mask let through. Glass is on layer 2, which the default query mask leaves
    // out.
    load_objects(R"({"name": "Glass", "layer": 2, "position": [0, 0, 2], "components": [{"type": "BoxCollider", "size": [2, 2, 0.1]}]},
                    {"name": "Screen", "layer": 9, "position": [0, 0, 4], "components": [{"type": "BoxCollider", "size": [2, 2, 0.1]}]},
                    {"name": "Back", "position": [0, 0, 6], "components": [{"type": "BoxCollider", "size": [2, 2, 0.1]}]})");
    // A default-constructed LayerMask selects every layer, not none, so it brings Glass back.
    // Clearing bit 9 from the default mask leaves out both Glass and Screen, and the ray reaches
    // Back.
    struct Case {
        const char* name;
        LayerMask mask;
        const char* first;
    } cases[] = {
        {"default mask", Layers::default_query_mask(), "Screen"},
        {"every layer", LayerMask{}, "Glass"},
        {"without layer 9", LayerMask{Layers::default_query_mask().bits & ~(1u << 9)}, "Back"},
        {"only layer 9", LayerMask{1u << 9}, "Screen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto hit = phys().raycast(Vec3(0), kForward, 10, c.mask);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->object->name(), c.first);
    }
    // No object is on layer 12, so a mask with just that bit finds nothing although three
    // colliders lie on the ray.
    EXPECT_FALSE(phys().raycast(Vec3(0), kForward, 10, LayerMask{1u << 12}));
}

// A solid shape around the ray's origin is passed over and the query goes on to what lies behind
// it.
TEST_F(Queries, ARayStartingInsideAColliderDoesNotReportIt) {
    // The room is a closed cube whose triangles face outwards, so a ray from its centre meets back
    // faces. Far is 100 wide around x = 0 and reaches x = 50, which puts it behind all four
    // shapes.
    load_objects(R"({"name": "Box", "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]},
                    {"name": "Ball", "position": [10, 0, 0], "components": [{"type": "SphereCollider", "radius": 1}]},
                    {"name": "Pill", "position": [20, 0, 0], "components": [{"type": "CapsuleCollider"}]},
                    {"name": "Room", "position": [30, 0, 0], "components": [{"type": "MeshCollider",
                        "vertices": [[-1,-1,-1],[1,-1,-1],[1,1,-1],[-1,1,-1],[-1,-1,1],[1,-1,1],[1,1,1],[-1,1,1]],
                        "triangles": [0,2,1, 0,3,2, 4,5,6, 4,6,7, 0,1,5, 0,5,4, 3,6,2, 3,7,6, 0,4,7, 0,7,3, 1,2,6, 1,6,5]}]},
                    {"name": "Far", "position": [0, 0, 5], "components": [{"type": "BoxCollider", "size": [100, 100, 0.2]}]})");
    for (float x : {0.0f, 10.0f, 20.0f, 30.0f}) {
        SCOPED_TRACE(x);
        // The origin is the centre of the shape at that x. The near face of Far is at z = 4.9,
        // well within the reach of 10.
        auto hit = phys().raycast(Vec3(x, 0, 0), kForward, 10);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->object->name(), "Far");
    }
    // From outside, each is hit on its near face.
    for (auto [x, name] : {std::pair{0.0f, "Box"}, {10.0f, "Ball"}, {20.0f, "Pill"}, {30.0f, "Room"}}) {
        // Starting at z = -3, the ray meets the same four shapes from outside, which shows that
        // the misses above came from the origin and not from a shape that cannot be hit.
        auto hit = phys().raycast(Vec3(x, 0, -3), kForward, 10);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->object->name(), name);
        // The pill sets no radius and is expected at z = -0.5, while the others reach out to 1.
        // The std::string makes this a comparison of text; two const char* would compare
        // addresses.
        EXPECT_NEAR(hit->point.z, name == std::string("Pill") ? -0.5f : -1.0f, 5e-3);
    }
}

TEST_F(Queries, LineCastMeetsTheTriggerVolumeAroundThePlayerUnlessTriggersAreLeftOut) {
    // The stalker's look: from its eye point to the player's position, inside the player's volume.
    load_objects(floor_json() + "," +
                 player_json({0, 0, 0}, "", R"({"name": "Trigger", "position": [0, 1, 0], "components": [
                     {"type": "CapsuleCollider", "is_trigger": true, "radius": 0.6, "height": 2.4}]})") +
                 R"(, {"name": "Story", "layer": "Ignore Raycast", "position": [0, 1, 5], "components": [
                     {"type": "BoxCollider", "is_trigger": true, "size": [4, 4, 1]}]})");
    tw.step();
    // The line from here to the player's position descends through the story volume, which spans z
    // = 4.5 to 5.5 and y = -1 to 3, before it gets to the player.
    const Vec3 eye(0, 1.75f, 9);
    const Vec3 target = tw.object("Player").placement().position();
    EXPECT_TRUE(phys().queries_hit_triggers());
    auto hit = phys().linecast(eye, target);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Trigger");  // the story volume on the ignore layer stays out of the way
    EXPECT_EQ(hit->body_object->name(), "Player");
    // The trigger policy passed here overrides the world's setting for this one query, so the line
    // goes on through the volume to the player's own capsule.
    hit = phys().linecast(eye, target, Layers::default_query_mask(), QueryTriggers::Ignore);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Player");
    // This changes the default for queries that pass no policy of their own, so the same call as
    // the first one now gives the player.
    phys().set_queries_hit_triggers(false);
    hit = phys().linecast(eye, target);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Player");
    // An explicit Collide wins over the setting that was just switched off, and the full mask lets
    // the ignore layer in, so the story volume in front is the first hit.
    hit = phys().linecast(eye, target, LayerMask{}, QueryTriggers::Collide);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Story");
    // From the player's own head the reach ray starts inside both its volume and its capsule.
    hit = phys().raycast(target + Vec3(0, 1.75f, 0), kForward, 20, Layers::default_query_mask(), QueryTriggers::Collide);
    // The reach ray also crosses the story volume further on, at height 1.75, but the default mask
    // keeps its layer out, so nothing at all is left to hit.
    EXPECT_FALSE(hit);
}

TEST_F(Queries, ThePlayerBodyIsHitOnlyWhileItsCollisionsAreOn) {
    load_objects(floor_json() + "," + player_json({0, 0, 5}));
    tw.step();
    auto hit = phys().raycast(Vec3(0, 1, 0), kForward, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Player");
    // A CharacterBody is itself the collider in the hit, and its material can be read like that of
    // other colliders.
    EXPECT_EQ(hit->collider->material(), "Player");
    // No step lies between the switch and the next ray, so the body has to leave the queries at
    // once.
    tw.get<CharacterBody>("Player").set_detect_collisions(false);
    EXPECT_FALSE(phys().raycast(Vec3(0, 1, 0), kForward, 10));
}

TEST_F(Queries, StaticColliderFollowsItsPlacementLikeADoorOnItsHinge) {
    // The door's centre is at x = -1 + 1 = 0 and z = 3, and half its thickness is 0.05, hence the
    // distance of 2.95.
    load_objects(R"({"name": "Hinge", "position": [-1, 0, 3], "children": [
        {"name": "Door", "position": [1, 0, 0], "components": [{"type": "BoxCollider", "size": [2, 2, 0.1]}]}]})");
    auto hit = phys().raycast(Vec3(0), kForward, 10);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 2.95, 1e-3);
    tw.object("Hinge").placement().set_local_euler_angles({0, 90, 0});  // swung open
    tw.step();
    // Turned by 90 degrees about the hinge at x = -1, the door lies along z and is 0.1 thick in x,
    // so a ray at x = 0 passes beside it.
    EXPECT_FALSE(phys().raycast(Vec3(0), kForward, 10));
    hit = phys().raycast(Vec3(-1, 0, 0), kForward, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Door");
    // The open door runs from the hinge at z = 3 to z = 1, towards the ray's origin. Had it turned
    // the other way, it would span 3 to 5 and the distance would be 3.
    EXPECT_NEAR(hit->distance, 1, 1e-3);
}

TEST_F(Queries, MeshFacesAreHitFromTheFrontOnly) {
    // A quad in the plane y = 0 facing up (counter-clockwise seen from above).
    load_objects(R"({"name": "Quad", "components": [{"type": "MeshCollider",
        "vertices": [[-1, 0, -1], [1, 0, -1], [1, 0, 1], [-1, 0, 1]], "triangles": [0, 2, 1, 0, 3, 2]}]})");
    // The point is off the diagonal x = z that the two triangles share, so the ray meets the
    // inside of one triangle and not an edge.
    auto hit = phys().raycast(Vec3(0.3f, 5, 0.2f), -kUp, 10);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 5, 1e-3);
    EXPECT_NEAR(glm::distance(hit->normal, kUp), 0, 1e-3);
    EXPECT_FALSE(phys().raycast(Vec3(0.3f, -5, 0.2f), kUp, 10));
}

TEST_F(Queries, TerrainIsHitAtItsHeightsAndCarriesBodies) {
    // 3 x 3 samples over 10 x 10 units: height 1 at the edges, 2 in the middle.
    load_objects(R"({"name": "Terrain", "position": [-5, 0, -5], "components": [{"type": "TerrainCollider",
        "columns": 3, "size": [10, 10], "heights": [1, 1, 1, 1, 2, 1, 1, 1, 1]}]},
        {"name": "Ball", "position": [3, 5, -3], "components": [{"type": "SphereCollider", "radius": 0.2}, {"type": "RigidBody"}]})");
    // The terrain starts at (-5, -5) and its samples are 5 apart, so the middle sample of height 2
    // lies at the world origin.
    auto hit = phys().raycast(Vec3(0, 10, 0), -kUp, 20);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, 2, 1e-3);
    hit = phys().raycast(Vec3(-4.9f, 10, -4.9f), -kUp, 20);
    ASSERT_TRUE(hit);
    // This point is 0.1 in from the corner along both axes. The ground there rises at most 0.02
    // above the corner's 1, whichever way the cell is split, so 0.03 is enough tolerance.
    EXPECT_NEAR(hit->point.y, 1, 0.03);
    EXPECT_FALSE(phys().raycast(Vec3(0, -10, 0), kUp, 20));  // not from below
    EXPECT_FALSE(phys().raycast(Vec3(6, 10, 0), -kUp, 20));  // beyond its edge
    // The ball has a radius of 0.2 and the low ground is at height 1, so a ball that lies there
    // has its centre near 1.2, between the two bounds.
    tw.run_for(3);
    const Vec3 ball = tw.object("Ball").placement().position();
    EXPECT_GT(ball.y, 1.1);  // rolled down but lies on the ground
    EXPECT_LT(ball.y, 1.3);
}

TEST_F(Queries, SwitchingATerrainColliderOffLetsBodiesFallThrough) {
    load_objects(R"({"name": "Terrain", "components": [{"type": "TerrainCollider", "columns": 2, "size": [10, 10],
        "heights": [0, 0, 0, 0]}]},
        {"name": "Ball", "position": [5, 1, 5], "components": [{"type": "SphereCollider", "radius": 0.2}, {"type": "RigidBody"}]})");
    tw.run_for(1);
    EXPECT_NEAR(tw.object("Ball").placement().position().y, 0.2, 0.02);
    EXPECT_TRUE(phys().raycast(Vec3(1, 5, 1), -kUp, 20));
    // The ball is lying still on the terrain at this moment. Switching the collider off has to set
    // it falling again, as well as take the terrain out of the queries at once.
    tw.object("Terrain").get<TerrainCollider>()->set_enabled(false);
    EXPECT_FALSE(phys().raycast(Vec3(1, 5, 1), -kUp, 20));
    tw.run_for(1);
    // A free fall of one second covers about 4.9 units, so -2 is passed with a wide margin.
    EXPECT_LT(tw.object("Ball").placement().position().y, -2);
}

}  // namespace
}  // namespace dh::test
