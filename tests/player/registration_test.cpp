/*
 * Checks how the player behaviours are registered and how scene JSON fills them. One test compares
 * registry entries with a table of names, fields and operations and needs no world. The other two
 * load small scenes into a PlayerWorld, one to read defaults and overrides back from the built
 * components, one to see a bad value rejected.
 */
#include "player/BreathContoller.h"
#include "player/FirstPersonCamSet.h"
#include "player/cameraRoot.h"
#include "tests/player/player_fixture.h"

namespace dh::test {
namespace {

TEST(PlayerKinds, EveryBehaviourIsRegisteredUnderItsSceneNameWithItsFieldsInOrder) {
    // No world is built in this test, so nothing else here would fill the registry before the
    // lookups.
    register_all();
    // Names count to the letter: Footsteps lists no fields while footsteps lists one, and the two
    // Flashlight kinds differ only before the slash.
    const KindCase kinds[] = {
        {"extended/FPSInputController", {"directionVector", "movement", "follow"}, {"downer", "upder"}},
        {"plain/FPSInputController", {}, {}},
        {"FirstPersonCamSet", {"m_midpoint", "m_bobbingAmount", "m_bobbingSpeed"}, {}},
        {"Delay effect", {"amount", "maxAmount", "smooth"}, {}},
        {"cameraRoot",
         {"target", "targetOffset", "distance", "lineOfSightMask", "closerRadius", "closerSnapLag", "xSpeed", "ySpeed",
          "yMinLimit", "yMaxLimit"},
         {}},
        {"flicker/Flashlight", {"motionFactor", "batteryPower"}, {}},
        {"toggle/Flashlight", {"flight"}, {}},
        {"flashLight", {}, {}},
        {"lightswitch", {"light", "sound", "source", "lighting"}, {"lighter"}},
        {"Switch Light", {"Luce"}, {"light"}},
        {"Click Sound", {}, {}},
        {"Footsteps", {}, {}},
        {"footsteps", {"a"}, {}},
        {"BreathContoller", {"a", "breath", "breath_two"}, {"Play_Breath"}},
    };
    for (const auto& k : kinds) expect_kind(k.name, k.fields, k.operations);
    // The shared name after the slash must not make both entries resolve to one type.
    EXPECT_NE(ComponentRegistry::instance().find("extended/FPSInputController")->type,
              ComponentRegistry::instance().find("plain/FPSInputController")->type);
    EXPECT_EQ(player::BreathContoller::vol_down, 0.1f);
}

TEST(PlayerKinds, DefaultsHoldUnlessTheSceneSetsThem) {
    register_all();
    PlayerWorld w;
    w.load(R"({"objects": [
        {"name": "Cam", "components": [{"type": "cameraRoot"}, {"type": "cameraRoot", "distance": 7, "yMinLimit": -5}]},
        {"name": "Head", "components": [{"type": "FirstPersonCamSet", "m_bobbingAmount": 0.1}]}]})");
    // Index 0 is the bare component and index 1 the one with overrides, so yMinLimit reads -20 on
    // the first and -5 on the second.
    auto cams = w.object("Cam").get_all<player::cameraRoot>();
    EXPECT_EQ(cams[0]->distance, 4);
    EXPECT_EQ(cams[0]->lineOfSightMask.bits, 0u);
    EXPECT_EQ(cams[0]->yMinLimit, -20);
    EXPECT_EQ(cams[0]->yMaxLimit, 80);
    EXPECT_EQ(cams[1]->distance, 7);
    EXPECT_EQ(cams[1]->yMinLimit, -5);
    auto& head = w.get<player::FirstPersonCamSet>("Head");
    EXPECT_FLOAT_EQ(head.m_midpoint, 1.75f);
    EXPECT_FLOAT_EQ(head.m_bobbingAmount, 0.1f);
    EXPECT_FLOAT_EQ(head.m_bobbingSpeed, 6);
}

TEST(PlayerKinds, AFieldOfTheWrongTypeStopsTheLoadNamingIt) {
    register_all();
    PlayerWorld w;
    try {
        w.load(R"({"objects": [{"name": "Lamp", "components": [{"type": "flicker/Flashlight", "batteryPower": "full"}]}]})");
        // Reached only if load accepts the string; FAIL then returns from the test, bypassing the
        // handler.
        FAIL() << "loaded";
    } catch (const std::exception& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("batteryPower"), std::string::npos) << what;
        EXPECT_NE(what.find("expected a number"), std::string::npos) << what;
    }
}

}  // namespace
}  // namespace dh::test
