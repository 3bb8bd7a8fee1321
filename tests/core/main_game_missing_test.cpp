/*
 * Checks how far MainGame's creation hook gets when something it looks up is absent, and how later
 * frames behave after that. One test edits a fresh scene per case, loads it and compares a set of
 * named yes/no probes with the names expected to be true. The other two load a scene with one part
 * missing, step the world and look at the game state, the overlays and the logged missing
 * references. Together they fix the rule that a missing object does no harm until its first use,
 * which ends that hook call but not the following frames.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/HUDDisplay.h"
#include "core/MainGame.h"
#include "platform/physics/character_body.h"
#include "tests/core/core_fixture.h"

namespace dh::test {
namespace {

using core::GameGlobals;
using core::MainGameState;
using nlohmann::json;

/// The play scene with MainGame on a root of its own, the first of the file, so that any named
/// object can go missing.
json scene_with_game_apart() {
    // MainGame has to leave "MainCamera" because `rename` may change that object's name, and
    // `game` finds the component by its object's name. HUDDisplay stays on the camera.
    json doc = play_scene();
    remove_component(doc, "MainCamera", "MainGame");
    // The nested braces give "components" an array with one object in it; with one pair fewer it
    // would be a plain object.
    doc["objects"].insert(doc["objects"].begin(), json{{"name", "Game"}, {"components", {{{"type", "MainGame"}}}}});
    return doc;
}

/// Lookups by name fail once the object is renamed; its children and components stay.
void rename(json& doc, std::string_view path) { object_at(doc, path)["name"] = "renamed"; }

class MainGameMissing : public CoreTest {
protected:
    // Works only for scenes from `scene_with_game_apart`; in the plain play scene MainGame sits on
    // "MainCamera".
    core::MainGame& game() { return tw.get<core::MainGame>("Game"); }

    /// What a player-visible step of the creation hook left behind, in the hook's order.
    std::map<std::string, bool> probes() {
        // The scene data holds the opposite of what several probes ask for: the ambient light is
        // inactive, the flashlight active and `detect_collisions` false. A true probe there shows
        // that the hook reached that step. References are tested before they are followed, since a
        // hook that ended early leaves them empty.
        auto& g = game();
        return {
            {"mainCamera", bool(GameGlobals::of(tw.world()).mainCamera)},
            {"mainCameraTransform", bool(GameGlobals::of(tw.world()).mainCameraTransform)},
            {"mainGame", GameGlobals::of(tw.world()).mainGame.get() == &g},
            {"main", bool(GameGlobals::of(tw.world()).main)},
            {"player", bool(GameGlobals::of(tw.world()).player)},
            {"refs", GameGlobals::of(tw.world()).playerRefPosLeft && GameGlobals::of(tw.world()).playerRefPosRight &&
                         GameGlobals::of(tw.world()).playerRefPosFront && GameGlobals::of(tw.world()).playerRefPosBack},
            {"hudDisplay", bool(GameGlobals::of(tw.world()).hudDisplay)},
            {"sounds", bool(GameGlobals::of(tw.world()).sounds)},
            {"flashlightSounds", g.flashlightSounds.size() == 2},
            {"ambientOn", g.playerAmbientLight && g.playerAmbientLight->active_in_scene()},
            {"body", bool(GameGlobals::of(tw.world()).playerCharacterController)},
            {"flashlight", bool(GameGlobals::of(tw.world()).flashlight)},
            {"shockEffects", bool(GameGlobals::of(tw.world()).shockEffects)},
            {"stateReset", GameGlobals::of(tw.world()).mainGameState == MainGameState::INIT &&
                               !GameGlobals::of(tw.world()).gameOver && !GameGlobals::of(tw.world()).flashlightActive},
            {"flashlightOff",
             GameGlobals::of(tw.world()).flashlight && !GameGlobals::of(tw.world()).flashlight->active_self()},
            {"collisions", GameGlobals::of(tw.world()).playerCharacterController &&
                               GameGlobals::of(tw.world()).playerCharacterController->detect_collisions()},
            {"playerEnabled", !GameGlobals::of(tw.world()).playerDisabled},
            {"ambientMax", g.ambientLightMax == 0.8f},
        };
    }
};

// A missing "Main" costs just its own probe, because creation goes on without it. A missing
// "Player" is needed at once for its reference points, so every probe from "player" on is false. A
// missing player body lies between the two: it is first used when collisions are switched on, so
// "flashlight", "shockEffects", "stateReset" and "flashlightOff" still hold, and "collisions",
// "playerEnabled" and "ambientMax" do not.
TEST_F(MainGameMissing, AMissingObjectEndsCreationAtItsFirstUseAndLaterEntriesStayAsTheyWere) {
    const std::set<std::string> all = {
        "mainCamera", "mainCameraTransform", "mainGame",   "main",       "player",       "refs",
        "hudDisplay", "sounds",              "flashlightSounds",         "ambientOn",    "body",
        "flashlight", "shockEffects",        "stateReset", "flashlightOff",             "collisions",
        "playerEnabled", "ambientMax"};
    // Describes a case by what is lost: `all_but({"main"})` leaves 17 of the 18 names. Cases that
    // stop early list the names that are still filled instead.
    auto all_but = [&](std::set<std::string> off) {
        std::set<std::string> on;
        for (const auto& p : all)
            if (!off.count(p)) on.insert(p);
        return on;
    };
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        std::set<std::string> filled;
    };
    // The order follows the hook's lookups, so the lists of filled names grow from case to case
    // where the missing object ends creation early.
    const Case cases[] = {
        {"complete scene", [](json&) {}, all},
        {"no MainCamera", [](json& d) { rename(d, "MainCamera"); }, {}},
        {"no Main", [](json& d) { rename(d, "Main"); }, all_but({"main"})},
        {"no Player", [](json& d) { rename(d, "Player"); },
         {"mainCamera", "mainCameraTransform", "mainGame", "main"}},
        {"no refLeft", [](json& d) { rename(d, "Player/refLeft"); }, all_but({"refs"})},
        {"no HUDDisplay", [](json& d) { remove_component(d, "MainCamera", "HUDDisplay"); }, all_but({"hudDisplay"})},
        {"no Sounds", [](json& d) { rename(d, "Sounds"); },
         {"mainCamera", "mainCameraTransform", "mainGame", "main", "player", "refs", "hudDisplay"}},
        {"no Sounds/flashlight", [](json& d) { rename(d, "Sounds/flashlight"); },
         {"mainCamera", "mainCameraTransform", "mainGame", "main", "player", "refs", "hudDisplay", "sounds"}},
        {"one flashlight sound", [](json& d) { remove_component(d, "Sounds/flashlight", "AudioSource"); },
         all_but({"flashlightSounds"})},
        {"no playerAmbientLight", [](json& d) { rename(d, "MainCamera/playerAmbientLight"); },
         {"mainCamera", "mainCameraTransform", "mainGame", "main", "player", "refs", "hudDisplay", "sounds",
          "flashlightSounds"}},
        {"no player body", [](json& d) { remove_component(d, "Player", "CharacterBody"); },
         all_but({"body", "collisions", "playerEnabled", "ambientMax"})},
        {"no null/flashlight", [](json& d) { rename(d, "MainCamera/null/flashlight"); },
         all_but({"flashlight", "flashlightOff", "collisions", "playerEnabled", "ambientMax"})},
        {"no ShockEffects", [](json& d) { rename(d, "ShockEffects"); }, all_but({"shockEffects"})},
        {"no Light on playerAmbientLight",
         [](json& d) { remove_component(d, "MainCamera/playerAmbientLight", "Light"); }, all_but({"ambientMax"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the previous scene left: the hook's own writes show where it stopped.
        GameGlobals::of(tw.world()).mainGameState = MainGameState::GAME_OVER;
        // These flags and the state above are the reverse of what the hook writes. Without this,
        // "stateReset" and "playerEnabled" could be true from an earlier case although the hook
        // never got there.
        GameGlobals::of(tw.world()).gameOver = GameGlobals::of(tw.world()).flashlightActive =
            GameGlobals::of(tw.world()).playerDisabled = true;
        // Built anew for each case, so that edits do not add up.
        json doc = scene_with_game_apart();
        c.edit(doc);
        load(doc);
        const auto seen = probes();
        // The loop below walks the probes only, so a name in `all` without a probe would go
        // unnoticed if the sizes were not compared.
        ASSERT_EQ(seen.size(), all.size());
        for (const auto& [name, value] : seen) EXPECT_EQ(value, c.filled.count(name) == 1) << name;
    }
}

TEST_F(MainGameMissing, WithoutAPlayerTheNextFramesStillRunAndTheFadeScreenStaysOpaque) {
    json doc = play_scene();
    rename(doc, "Player");
    load(doc);
    EXPECT_TRUE(tw.logged("missing reference in MainGame.on_create on \"MainCamera\": object \"Player\""));
    // Creation ended at the player, before it took the HUD, although the HUDDisplay component
    // itself is in the scene.
    EXPECT_FALSE(GameGlobals::of(tw.world()).hudDisplay);
    tw.step(150);
    // The state machine cannot reach the HUD and stays at INIT; the HUD itself keeps running.
    EXPECT_EQ(GameGlobals::of(tw.world()).mainGameState, MainGameState::INIT);
    // The scene's material has alpha 0.5 and the pause prompt starts active, so alpha 1 and a
    // hidden prompt show that HUDDisplay did its own work.
    EXPECT_TRUE(tw.object("MainCamera/fadeScreen").active_in_scene());
    EXPECT_EQ(tint("MainCamera/fadeScreen").a, 1.0f);
    EXPECT_FALSE(tw.object("MainCamera/exitGame").active_in_scene());
    EXPECT_TRUE(tw.logged("missing reference in MainGame.on_frame on \"MainCamera\": GameGlobals.hudDisplay"));
}

TEST_F(MainGameMissing, WithOneFlashlightSoundSwitchingOnWorksAndSwitchingOffEndsThere) {
    json doc = play_scene();
    // Takes the first of the two sources, so the remaining one becomes element 0, and element 1,
    // needed for switching off, does not exist.
    remove_component(doc, "Sounds/flashlight", "AudioSource");
    load(doc);
    // Enough frames to get from INIT to MAIN; the assertion stops the test here otherwise, as the
    // key presses below rely on that state.
    tw.step(200);
    ASSERT_EQ(GameGlobals::of(tw.world()).mainGameState, MainGameState::MAIN);
    // Only queues the key; it goes down in the step that follows.
    press(Key::F);
    tw.step();
    EXPECT_TRUE(GameGlobals::of(tw.world()).flashlightActive);
    EXPECT_TRUE(tw.object("MainCamera/null/flashlight").active_in_scene());
    press(Key::F);
    tw.step();
    // Element 1 is missing: the toggle and everything after it in that frame do not happen.
    EXPECT_TRUE(GameGlobals::of(tw.world()).flashlightActive);
    EXPECT_TRUE(tw.object("MainCamera/null/flashlight").active_in_scene());
    EXPECT_TRUE(tw.logged(
        "missing reference in MainGame.on_frame on \"MainCamera\": element 1 of component AudioSource (1 elements)"));
    // Escape still pauses in the following frames.
    press(Key::Escape);
    tw.step();
    EXPECT_EQ(GameGlobals::of(tw.world()).mainGameState, MainGameState::PAUSE);
    // Leaves the time scale at 1, whatever pausing did to it.
    tw->time().set_scale(1);
}

}  // namespace
}  // namespace dh::test
