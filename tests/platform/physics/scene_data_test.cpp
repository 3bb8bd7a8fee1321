/*
 * Checks how physics data gets from JSON into the simulation and what is reported when it is
 * wrong. Component fields are read while a scene loads, and a bad value stops the load with a
 * SceneError that names its place; a mesh that is broken later is logged instead and taken out of
 * the simulation. The layer matrix comes from the project file, which the scene manager has to
 * load before the physics module is installed with settings made from it. The messages are
 * compared as whole strings, so a change of wording shows up here.
 */
#include <fstream>

#include "platform/physics/mesh_collider.h"
#include "platform/scene/scene_file.h"
#include "tests/platform/physics/physics_support.h"

namespace dh::test {
namespace {

class PhysicsSceneData : public PhysicsTest {
protected:
    /// The message of the SceneError that loading `objects` throws, or "" when it loads.
    std::string load_error(const std::string& objects) {
        try {
            load_objects(objects);
        } catch (const SceneError& e) {
            // Just SceneError is turned into text. Another kind of exception leaves the helper and
            // fails the test with its own message.
            return e.what();
        }
        return "";
    }
};

TEST_F(PhysicsSceneData, BadShapeValuesStopTheLoadNamingTheFieldAndTheProblem) {
    // Each message starts with the source name and the path to the field inside the JSON. The
    // indices are 0 throughout because there is one object with one component. The last case lists
    // the fields of CharacterBody in order, so adding a field there changes the expected text. The
    // number 1e39 fits a double but not a float, so it has to be refused before it is narrowed to
    // infinity.
    struct Case {
        const char* component;
        const char* message;
    } cases[] = {
        {R"({"type": "SphereCollider", "radius": -1})",
         "<test scene>: /objects/0/components/0/radius: field \"radius\" of SphereCollider: expected a number above 0, got -1"},
        {R"({"type": "BoxCollider", "size": [1, 0, 1]})",
         "<test scene>: /objects/0/components/0/size: field \"size\" of BoxCollider: every component must be above 0, got [1,0,1]"},
        {R"({"type": "CapsuleCollider", "direction": "w"})",
         "<test scene>: /objects/0/components/0/direction: field \"direction\" of CapsuleCollider: unknown value \"w\" (valid: x, y, z)"},
        {R"({"type": "MeshCollider", "vertices": [[0,0,0],[1,0,0],[0,0,1]], "triangles": [0, 2, 7]})",
         "<test scene>: /objects/0/components/0/triangles: triangle 0 uses vertex 7, but there are 3 vertices"},
        {R"({"type": "MeshCollider", "vertices": [[0,0,0],[1,0,0],[0,0,1]], "triangles": [0, 2]})",
         "<test scene>: /objects/0/components/0/triangles: \"triangles\" holds 2 indices, not a multiple of 3"},
        {R"({"type": "TerrainCollider", "columns": 3, "heights": [0, 0, 0, 0, 0]})",
         "<test scene>: /objects/0/components/0/heights: 5 heights do not fill rows of 3 columns"},
        {R"({"type": "RigidBody", "mass": 0})",
         "<test scene>: /objects/0/components/0/mass: field \"mass\" of RigidBody: expected a number above 0, got 0"},
        {R"({"type": "RigidBody", "mass": 1e39})",
         "<test scene>: /objects/0/components/0/mass: field \"mass\" of RigidBody: 1e+39 is out of range (0 to 3.40282e+38)"},
        {R"({"type": "SphereCollider", "center": [0, 1e39, 0]})",
         "<test scene>: /objects/0/components/0/center: field \"center\" of SphereCollider: expected [x, y, z]: element 1: "
         "1e+39 is out of range (-3.40282e+38 to 3.40282e+38)"},
        {R"({"type": "TerrainCollider", "columns": 2, "heights": [0, 0, 1e39, 0]})",
         "<test scene>: /objects/0/components/0/heights: field \"heights\" of TerrainCollider: 1e+39 is out of range "
         "(-3.40282e+38 to 3.40282e+38)"},
        {R"({"type": "RigidBody", "drag": 2})",
         "<test scene>: /objects/0/components/0/drag: field \"drag\" of RigidBody: expected a number from 0 to 1, got 2"},
        {R"({"type": "CharacterBody", "slope_limit": 120})",
         "<test scene>: /objects/0/components/0/slope_limit: field \"slope_limit\" of CharacterBody: expected a number from 0 to 90, got 120"},
        {R"({"type": "CharacterBody", "is_trigger": true})",
         "<test scene>: /objects/0/components/0: unknown field \"is_trigger\" of CharacterBody (fields: material, height, radius, center, step_offset, slope_limit, detect_collisions)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        // The component is wrapped in one complete object, so what load_error returns is the
        // message for that component alone. A load that wrongly succeeds returns an empty text and
        // fails the comparison too.
        EXPECT_EQ(load_error(std::string(R"({"name": "Thing", "components": [)") + c.component + "]}"), c.message);
    }
}

TEST_F(PhysicsSceneData, EveryKindLoadsWithTheFieldsDocumented) {
    // An unknown field is an error, as the CharacterBody case above shows, so an empty result
    // means that each field written here is known to its component and holds an accepted value.
    EXPECT_EQ(load_error(R"({"name": "All", "components": [
        {"type": "BoxCollider", "is_trigger": false, "material": "Wood", "center": [0, 1, 0], "size": [1, 2, 3]},
        {"type": "SphereCollider", "center": [0, 0, 0], "radius": 2},
        {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "direction": "z"},
        {"type": "MeshCollider", "vertices": [[0,0,0],[1,0,0],[0,0,1]], "triangles": [0, 2, 1]},
        {"type": "TerrainCollider", "columns": 2, "size": [4, 4], "heights": [0, 1, 1, 0]},
        {"type": "RigidBody", "mass": 2, "use_gravity": true, "is_kinematic": false, "drag": 0.1, "angular_drag": 0.2,
         "max_angular_velocity": 10, "freeze_rotation": false, "freeze_rotation_x": true, "freeze_rotation_y": false,
         "freeze_rotation_z": false},
        {"type": "MouseLook", "sensitivity_x": 3, "sensitivity_y": 3, "min_pitch": -60, "max_pitch": 60, "invert_y": false, "head": null}]},
        {"name": "Walker", "components": [
        {"type": "CharacterBody", "material": "Player", "height": 1.8, "radius": 0.3, "center": [0, 0.9, 0],
         "step_offset": 0.3, "slope_limit": 40, "detect_collisions": true},
        {"type": "CharacterMotor", "max_forward_speed": 4, "max_sideways_speed": 3, "max_backward_speed": 2,
         "max_ground_acceleration": 20, "max_air_acceleration": 5, "gravity": 15, "max_fall_speed": 25,
         "can_jump": false, "jump_height": 0.5}]})"),
              "");
    // One step runs before the counts are read, so the simulation has taken in the loaded
    // components.
    tw.step();
    EXPECT_EQ(tw.get<BoxCollider>("All").material(), "Wood");
    // The box, sphere and capsule join the RigidBody on the same object and are not counted as
    // static. The character belongs to the second object and is counted apart from the rigid body.
    Physics::Counts n = phys().counts();
    EXPECT_EQ(n.rigid_bodies, 1);
    EXPECT_EQ(n.characters, 1);
    EXPECT_EQ(n.static_colliders, 2);  // the mesh and the terrain stay static under a body
}

TEST_F(PhysicsSceneData, AShapeBrokenAtRunTimeIsLoggedWithItsObjectAndLeavesTheSimulation) {
    load_objects(R"({"name": "Ramp", "components": [{"type": "MeshCollider", "vertices": [[0,0,0],[1,0,0],[0,0,1]], "triangles": [0, 2, 1]}]})");
    // The triangle faces up in this vertex order, and x + z = 0.4 lies inside it, so a ray from
    // above hits. This gives a working state to compare with.
    EXPECT_TRUE(phys().raycast(Vec3(0.2f, 1, 0.2f), -kUp, 5));
    auto& mesh = tw.get<MeshCollider>("Ramp");
    // The list is copied, so the same triangles can be used again after the mesh has been
    // replaced.
    const TriangleList triangles = mesh.triangles();
    // With two vertices the valid indices are 0 and 1, but the triangle still uses 2. At run time
    // this does not throw: the shape leaves the simulation and the cause is logged with the
    // object's name.
    mesh.set_mesh({{0, 0, 0}, {1, 0, 0}}, triangles);
    EXPECT_FALSE(phys().raycast(Vec3(0.2f, 1, 0.2f), -kUp, 5));
    EXPECT_TRUE(tw.logged("MeshCollider on \"Ramp\": triangle 0 uses vertex 2, but there are 2 vertices"));
    // The same component recovers once it gets a valid mesh; neither the object nor the scene has
    // to be loaded again.
    mesh.set_mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, triangles);
    EXPECT_TRUE(phys().raycast(Vec3(0.2f, 1, 0.2f), -kUp, 5));
}

/// The physics settings as a run makes them from the project the scene manager read.
PhysicsSettings project_physics(World& world) {
    // The second value is the path of the project file. It ends up at the front of the error
    // messages, as the cases below expect.
    return {world.scenes().project_section("collision_matrix"), world.scenes().project_file().string()};
}

TEST(PhysicsProjectFile, TheCollisionMatrixSectionSetsWhichLayersMeet) {
    // These tests do not use the fixture, so the component kinds have to be registered by hand.
    register_physics_test_kinds();
    TempDir dir;
    std::filesystem::create_directories(dir / "scenes");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before a world reads it. Opening it again replaces the earlier contents.
    auto write = [&](const std::string& text) { std::ofstream(dir / "scenes/project.json") << text; };
    // Layers can be given by name or by number, and a pair may name the same layer twice. "Props"
    // is defined as layer 8 in the same file, which is how the name can be resolved.
    write(R"({"scenes": [], "layers": {"8": "Props"}, "collision_matrix": {"ignore": [["Props", "Default"], [9, 9]]}})");
    TestWorld tw;
    tw->scenes().set_data_root(dir.path());
    // The project has to be loaded first, because project_physics reads the section and the file
    // path from the scene manager.
    tw->scenes().load_project();
    install_physics_module(tw.world(), project_physics(tw.world()));
    Physics& p = physics(tw.world());
    EXPECT_FALSE(p.layers_collide(8, 0));
    // One entry in the file covers both orders of the pair.
    EXPECT_FALSE(p.layers_collide(0, 8));
    EXPECT_FALSE(p.layers_collide(9, 9));
    // Pairs the file does not list keep colliding. Ignoring 8 with 0 and 9 with 9 says nothing
    // about 8 with 8 or 0 with 9.
    EXPECT_TRUE(p.layers_collide(8, 8));
    EXPECT_TRUE(p.layers_collide(0, 9));

    // The path in a message goes as deep as the fault: to a single layer for an unknown name or a
    // number above 31, to the pair when it has three entries, and to the section for an unknown
    // key.
    struct Case {
        const char* section;
        const char* message;
    } cases[] = {
        {R"({"ignore": [["Props", "Nowhere"]]})", "/collision_matrix/ignore/0/1: unknown layer \"Nowhere\""},
        {R"({"ignore": [[1, 2, 3]]})", "/collision_matrix/ignore/0: expected [layer, layer]"},
        {R"({"ignore": [[40, 2]]})", "/collision_matrix/ignore/0/0: expected a layer name or a number from 0 to 31"},
        {R"({"skip": []})", "/collision_matrix: unknown key \"skip\" (expected: ignore)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        write(std::string(R"({"scenes": [], "layers": {"8": "Props"}, "collision_matrix": )") + c.section + "}");
        // A fresh world for each case keeps the settings of the one before out of the result.
        TestWorld other;
        other->scenes().set_data_root(dir.path());
        other->scenes().load_project();
        try {
            // The section is checked here, when the module is installed. Loading the project
            // stands outside the try block, so an error there would fail the test.
            install_physics_module(other.world(), project_physics(other.world()));
            // Without this line a section that was wrongly accepted would pass unnoticed, since
            // the check of the message is in the catch block.
            ADD_FAILURE() << "no error";
        } catch (const SceneError& e) {
            EXPECT_EQ(e.what(), (dir / "scenes/project.json").string() + ": " + c.message);
        }
    }
}

TEST(PhysicsModule, WithoutTheModuleCollidersAreInertAndTheServiceIsMissing) {
    register_physics_test_kinds();
    TestWorld tw;
    tw.load(R"({"objects": [{"name": "Ball", "components": [{"type": "SphereCollider"}, {"type": "RigidBody"}]}]})");
    tw.step(5);
    // The scene loads without an error and the steps run, but the body does not even fall:
    // gravity, too, comes from the module.
    EXPECT_EQ(tw.object("Ball").placement().position(), Vec3(0));
    // Asking for the missing service throws, so a caller finds out at once and gets no empty
    // result.
    EXPECT_THROW(physics(tw.world()), std::logic_error);
}

}  // namespace
}  // namespace dh::test
