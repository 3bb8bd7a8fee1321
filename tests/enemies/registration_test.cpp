/*
 * Checks a table of behaviour kinds against what is registered for them. Each row gives a kind's
 * name, its settable fields and its operations, which go to expect_kind, and then the fields a
 * scene must not set. Those are tried one at a time by loading a small scene that sets the field
 * and expecting a SceneError that names it.
 */
#include "tests/enemies/enemies_fixture.h"

namespace dh::test {
namespace {

struct KindCase {
    const char* name;
    std::vector<std::string> fields;      // the ones the scene may set, in declaration order
    std::vector<std::string> operations;  // callable by name
    // May be empty, as for "AI"; the refusal loop then does nothing for that kind.
    std::vector<std::string> not_settable;
};

TEST(EnemyKinds, EveryBehaviourIsRegisteredWithTheFieldsTheSceneMaySetInOrder) {
    // No fixture is used here, so the test registers the kinds itself before checking any row.
    register_all();
    const KindCase kinds[] = {
        {"EnemyScript",
         {"thePlayer", "speed", "isOffScreen", "offscreenDotRange", "isVisible", "visibleDotRange", "isInRange",
          "followDistance", "maxVisibleDistance", "reduceDistAmt", "health", "damage", "enemySightedSFX"},
         {"DeductHealth", "RestoreHealth", "CheckIfOffScreen", "MoveEnemy", "StopEnemy", "CheckIfVisible", "CheckDistance",
          "ReduceDistance", "CheckMaxVisibleRange"},
         {"theEnemy", "hasPlayedSeenSound", "colDist"}},
        {"static screen",
         {"theAlpha", "theCamera", "cameraTransform", "distance", "theEnemy"},
         {"SetAlpha", "ScrollUVs", "Startup", "Construct"},
         {"mesh", "uv", "verts", "tris", "normals", "theMaterial"}},
        {"BasicSlenderTeleport", {"player", "spawnOrgin", "maximum", "spawnRate", "distanceToPlayer"}, {},
         {"nearPlayer", "nextTeleport"}},
        {"AI", {"target", "rotSpeed", "myTransform"}, {}, {}},
        {"EnemyMove", {"Player", "MoveSpeed", "MinDist", "MaxDist", "monsterinit"}, {}, {}},
        {"spider_move", {"Player", "MoveSpeed", "MinDist", "MaxDist", "FaderObject", "colourPicker", "anim"}, {},
         {"lerpTime", "currentLerpTime", "lerping", "played"}},
        {"EnemySound", {"Player", "scareSound"}, {}, {}},
        {"slender_activer", {"slender", "static_screen"}, {}, {}},
        {"deactivte_slender", {"slender", "static_screen", "sound", "source", "me"}, {"eliminateme"}, {"played"}},
        {"monster_house1_initializer", {"monster"}, {}, {}},
    };
    for (const auto& k : kinds) {
        expect_kind(k.name, k.fields, k.operations);
        SCOPED_TRACE(k.name);
        // A scene that tries to set a field the behaviour keeps to itself is refused, by name.
        for (const auto& f : k.not_settable) {
            // A new world for each field keeps one refused load from affecting the next.
            TestWorld tw;
            const json doc = {{"objects", {{{"name", "A"}, {"components", {{{"type", k.name}, {f, 1}}}}}}}};
            try {
                tw.load(doc.dump());
                // Reached only if load did not throw; the failure is recorded and the remaining
                // fields are still tried.
                ADD_FAILURE() << f << " was accepted";
            } catch (const SceneError& e) {
                // Matching the text, such as unknown field "theEnemy", stops a SceneError with
                // some other cause from passing as the refusal.
                EXPECT_NE(std::string(e.what()).find("unknown field \"" + f + "\""), std::string::npos) << e.what();
            }
        }
    }
}

}  // namespace
}  // namespace dh::test
