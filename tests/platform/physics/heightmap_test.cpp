// The terrain collider built from a height-map asset, the file the drawn terrain reads.

#include <fstream>

#include "platform/physics/terrain_collider.h"
#include "platform/scene/scene_file.h"
#include "tests/platform/physics/physics_support.h"

namespace dh::test {
namespace {

// Adds nothing to PhysicsTest; it gives these tests a suite name of their own.
class HeightMapCollider : public PhysicsTest {};

TEST_F(HeightMapCollider, GroundsFromTheSharedFileCarryRaysAndABallAtTheirHeights) {
    // The grounds span 48 x 36 units from the object's origin, 9 columns by 7 rows.
    load_objects(R"({"name": "Terrain", "position": [-24, 0, -18], "components": [{"type": "TerrainCollider",
        "heightmap": "terrain/grounds.json"}]},
        {"name": "Ball", "position": [-6, 1, 12], "components": [{"type": "SphereCollider", "radius": 0.2},
        {"type": "RigidBody", "drag": 0.5}]})");
    const auto& collider = tw.get<TerrainCollider>("Terrain");
    // Stops the test here if no map was loaded, since the next line dereferences it.
    ASSERT_TRUE(collider.heightmap());
    const HeightMap& map = *collider.heightmap();
    EXPECT_EQ(collider.columns(), 9);
    EXPECT_EQ(collider.rows(), 7);
    EXPECT_EQ(collider.size(), Vec2(48, 36));
    // Inside the cells the collider has the height map's surface (the triangles the terrain draws).
    for (float x = 0.4f; x < 48; x += 2.3f)
        for (float z = 0.3f; z < 36; z += 1.9f) {
            // The map counts from its corner, and the object's position puts that corner at (-24,
            // -18), so the same offset turns map coordinates into world ones. The ray runs from y
            // = 10 down to -10.
            auto hit = phys().raycast(Vec3(x - 24, 10, z - 18), -kUp, 20);
            ASSERT_TRUE(hit) << x << ", " << z;
            EXPECT_NEAR(hit->point.y, map.height_at(x, z), 2e-3) << x << ", " << z;
        }
    // The ball drops into the pit at column 3, row 5 (18, 30 on the grid; every neighbour is higher).
    ASSERT_LT(map.sample(3, 5), map.sample(2, 5));
    tw.run_for(3);
    const Vec3 ball = tw.object("Ball").placement().position();
    // A resting ball's centre is its radius of 0.2 above the lowest point of the pit.
    EXPECT_NEAR(ball.y, map.sample(3, 5) + 0.2f, 0.02);
    EXPECT_NEAR(ball.x, -6, 0.3);
    EXPECT_NEAR(ball.z, 12, 0.3);
}

TEST_F(HeightMapCollider, HeightMapTogetherWithInlineHeightsOrBrokenIsRefusedByName) {
    TempDir dir;
    // Height-map names are looked up in the assets folder below this root, so the cases read the
    // files written here.
    tw->scenes().set_data_root(dir.path());
    std::filesystem::create_directories(dir / "assets/terrain");
    std::ofstream(dir / "assets/terrain/short.json") << R"({"columns": 3, "size": [4, 4], "heights": [0, 0, 0, 0]})";
    // A valid map of two rows, so the cases that use it can be refused only for giving inline
    // heights as well.
    std::ofstream(dir / "assets/terrain/flat.json") << R"({"columns": 2, "size": [4, 4], "heights": [0, 0, 0, 0]})";
    struct Case {
        const char* fields;
        const char* message;
    };
    const Case cases[] = {
        {R"("heightmap": "terrain/short.json")",
         "<test scene>: /objects/0/components/0/heightmap: field \"heightmap\" of TerrainCollider: terrain/short.json: 4 "
         "heights do not fill rows of 3 columns"},
        {R"("heightmap": "terrain/flat.json", "heights": [0, 0, 0, 0])",
         "<test scene>: /objects/0/components/0/heightmap: give either \"heightmap\" or \"heights\", not both"},
        {R"("heights": [0, 0, 0, 0], "heightmap": "terrain/flat.json")", "give either \"heightmap\" or \"heights\", not both"},
        {R"("heightmap": "terrain/none.json")", "terrain/none.json: no such file"},
    };
    // The last two cases give only the end of the message, which is why the text is searched for
    // and not compared whole.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        // Stays empty if loading succeeds, and then the search below fails the case.
        std::string error;
        try {
            load_objects(R"({"name": "Terrain", "components": [{"type": "TerrainCollider", )" + std::string(c.fields) + "}]}");
        } catch (const SceneError& e) {
            error = e.what();
        }
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace dh::test
