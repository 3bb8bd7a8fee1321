#pragma once
// Shared pieces of the physics tests: a world with the physics module, a behaviour that records
// the trigger events of its object, and small scene builders.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics/character_body.h"
#include "platform/physics/character_motor.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/collider.h"
#include "platform/physics/sphere_collider.h"
#include "platform/physics/module.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "tests/support/scene_json.h"
#include "tests/support/test_world.h"

namespace dh::test {

/// Every trigger event of every probe, as "Trigger: enter Other", in the order they came.
inline std::vector<std::string>& trigger_journal() {
    static std::vector<std::string> j;
    return j;
}

/// Records "enter Other" / "exit Other" lines for every trigger event on its object.
struct TriggerProbe : Behaviour {
    std::vector<std::string> events;
    std::vector<std::string> materials;
    std::vector<std::string> tags;
    int enters = 0, exits = 0;

    void on_trigger_enter(Collider& other) override {
        ++enters;
        events.push_back("enter " + other.object().name());
        trigger_journal().push_back(object().name() + ": enter " + other.object().name());
        materials.push_back(other.material());
        tags.push_back(other.object().tag());
    }
    void on_trigger_exit(Collider& other) override {
        ++exits;
        events.push_back("exit " + other.object().name());
        trigger_journal().push_back(object().name() + ": exit " + other.object().name());
    }
};

/// Switches `target` off when a body enters its object's trigger volume.
struct SwitchOffOnEnter : Behaviour {
    Ref<SceneObject> target;
    void on_trigger_enter(Collider&) override { target->set_active(false); }
    static constexpr auto fields = std::tuple{field("target", &SwitchOffOnEnter::target)};
};

/// Sets a character motor's input every frame from its fields.
struct WalkInput : Behaviour {
    Vec3 move{0};
    bool jump = false;
    void on_frame() override {
        if (auto m = object().get<CharacterMotor>()) {
            m->input_move = move;
            m->input_jump = jump;
        }
    }
};

inline void register_physics_test_kinds() {
    register_physics_module();
    ComponentRegistry::instance().add<TriggerProbe>("TriggerProbe");
    ComponentRegistry::instance().add<WalkInput>("WalkInput");
    ComponentRegistry::instance().add<SwitchOffOnEnter>("SwitchOffOnEnter");
}

/// A test world with the physics module installed.
class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_physics_test_kinds();
        install_physics_module(tw.world());
        trigger_journal().clear();
    }
    Physics& phys() { return physics(tw.world()); }
    /// Loads a scene from its list of objects.
    void load_objects(const std::string& objects_json) { tw.load("{\"objects\": [" + objects_json + "]}"); }
    void load_object_list(const nlohmann::json& objects) { tw.load(scene(objects)); }

    TestWorld tw;
};

/// A box trigger volume of `size` at `at` with a probe; `extra`: further components, as JSON text.
inline std::string trigger_json(const std::string& name, Vec3 at, Vec3 size, const std::string& extra = "") {
    nlohmann::json components{component("BoxCollider", {{"is_trigger", true}, {"size", vec3(size)}}),
                              component("TriggerProbe")};
    if (!extra.empty()) components.push_back(nlohmann::json::parse(extra));
    return object(name, components, {{"position", vec3(at)}}).dump();
}

/// A flat static floor: a box whose top face lies at y = 0.
inline nlohmann::json floor_object(float half = 50) {
    return object("Floor", {component("BoxCollider", {{"size", vec3({2 * half, 1, 2 * half})}})},
                  {{"position", vec3({0, -0.5f, 0})}});
}
inline std::string floor_json(float half = 50) { return floor_object(half).dump(); }

/// The player: an upright capsule 2 high with its feet at the object's origin, with a motor.
/// `motor_fields` are extra fields of the motor ("\"gravity\": 10"), `extra_components` further components
/// and `children` child objects (each a comma-separated JSON text).
inline std::string player_json(Vec3 at, const std::string& extra_components = "", const std::string& children = "",
                               const std::string& motor_fields = "") {
    using nlohmann::json;
    json components{
        component("CharacterBody", {{"material", "Player"}, {"height", 2}, {"radius", 0.4}, {"step_offset", 0.35}}),
        component("CharacterMotor", json::parse("{" + motor_fields + "}")), component("WalkInput")};
    for (json& c : json::parse("[" + extra_components + "]")) components.push_back(std::move(c));
    json player = object("Player", components, {{"tag", "Player"}, {"position", vec3(at)}});
    if (!children.empty()) player["children"] = json::parse("[" + children + "]");
    return player.dump();
}

}  // namespace dh::test
