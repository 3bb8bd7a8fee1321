/*
 * Checks what the event behaviours expose to scene data rather than what they do when triggered.
 * The first test walks a table of expected kinds and hands each row's name, fields and operations
 * to expect_kind. The second loads a one-object scene and reads the built components back through
 * their C++ types, to tell values taken from the scene from values left at their defaults. Both
 * begin with register_all, so neither relies on the other having run first.
 */
#include "events/AtmoXfade.h"
#include "events/Level.h"
#include "events/ambience.h"
#include "events/stairs_triggers.h"
#include "tests/events/events_fixture.h"

namespace dh::test {
namespace {

// Scene data refers to behaviours and fields by these strings, so odd spellings count as they
// stand: the house scene sets "heartbeath" on its key, and renaming that field in the registration
// alone would leave the scene's entry unmatched.
TEST(EventKinds, EveryBehaviourIsRegisteredUnderItsSceneNameWithItsFieldsInOrder) {
    register_all();
    // Fifteen names for the "thehouseisover" row: the sound pair, then a to m, one for each of the
    // thirteen objects that the house scene assigns in a loop.
    const std::vector<std::string> letters = {"Source", "sound", "a", "b", "c", "d", "e", "f", "g",
                                              "h",      "i",     "j", "k", "l", "m"};
    // Each row holds the scene name, the fields in order, then the operations; empty braces mean
    // that none are expected. Add a row with each new behaviour, since the loop below visits just
    // the kinds listed here.
    const KindCase kinds[] = {
        {"activate_activator", {"activator", "Door", "Source", "sound"}, {}},
        {"activator_room", {"Door", "Source", "sound", "me"}, {}},
        {"open_door", {"Door"}, {}},
        {"Door_close_one_controller", {"Door"}, {}},
        {"close_sound", {"source", "clip"}, {}},
        {"key_obtained",
         {"message", "me", "heartbeath", "child", "hit", "hitsource", "reverse", "breather", "musicbox"},
         {"erasemessage", "eraseme", "reproduceReverb"}},
        {"final_door",
         {"Door", "Message", "sound", "Source", "room", "Baby", "tvactivator", "walls", "rej", "key", "mbsa", "mbsb"},
         {"hide_message", "BabyCryingSound"}},
        {"thehouseisover", letters, {}},
        {"wall_activate", {"sound", "soundtodeactivate"}, {}},
        {"wall_deactivate", {"me"}, {"destroyme"}},
        {"balls_activator", {"balls"}, {}},
        {"skull_fall", {"Skull", "balls"}, {}},
        {"activate_spiders",
         {"a", "b", "spiders", "sound", "source", "soundambulance", "sourceambulance"},
         {"GiantSipders", "playambulance", "loadcredits"}},
        {"Scare_littleforest", {"scare", "audix", "aud", "me"}, {"removeovertime", "launch"}},
        {"Trig", {"scare", "scareSound"}, {}},
        {"truesound",
         {"start_sound", "final_sound", "source_one", "source_two", "gameover", "gamesource", "me"},
         {"scarehim", "gameoverp", "Destroyme"}},
        {"destroymebabyone", {"me", "beat", "scarejumpsoundone", "scarejumpsoundtwo"}, {"desroythem", "desroyme"}},
        {"Level", {"numStages", "mode", "scareStage", "currentStage", "refPosMiddle", "refPosScare"}, {}},
        {"Start_Stairs", {"Sounds", "Breather", "ScareJumpStairs"}, {}},
        {"ScareJump_Stairs",
         {"shockaudio", "LightScareJump", "ScareJump", "FaderObject", "colourPicker", "Character", "X"},
         {"FadeIn", "deactivatejumpscare", "Teleport", "FadeOut", "sounds", "eliminate"}},
        {"eliminate_stairs_1", {"stairs", "me", "him", "sounds", "main", "sound", "source"}, {}},
        {"eliminate_stairs_2", {"stairs", "me", "him", "sounds", "main"}, {}},
        {"enter_LF_Breather", {}, {"Restaure"}},
        {"exit_LF_Breather", {}, {}},
        {"AtmoXfade",
         {"skyMat", "skyBright", "skyDark", "dirLight", "lightBright", "lightDark", "minLightIntensity",
          "maxLightIntensity", "useRenderFog", "fogBright", "fogDark", "minFog", "maxFog", "fadeState", "fadeTime"},
         {}},
        {"ghoul_sound", {"fuente", "musica"}, {"footsteps", "startsounds"}},
        {"musicbox_start", {"source", "sound"}, {}},
        {"stop_musicbox", {"musicbox"}, {}},
        {"TvController", {"stati", "musicbox"}, {"Destroyme"}},
        {"animSpeed", {"s", "clipName"}, {}},
        {"deactivate_terrain", {"conections", "intersections", "terrain"}, {}},
        {"TerrainRand", {"scatter", "count", "randomRotationX", "randomRotationY", "randomRotationZ"}, {}},
    };
    for (const auto& k : kinds) expect_kind(k.name, k.fields, k.operations);
}

TEST(EventKinds, DefaultsHoldUnlessTheSceneSetsThem) {
    register_all();
    TestWorld tw;
    // There is no fixture here to prepare the world, so the modules are installed by hand before
    // the load builds any component.
    install_modules(tw.world(), RunOptions{});
    // Two of the five components set one field each and the other three set none. Zero stages also
    // suits an object that has no segment templates as children.
    tw.load(piece::scene(Json::array({{{"name", "A"},
                                       {"components", Json::array({{{"type", "Level"}, {"numStages", 0}},
                                                                   {{"type", "ScareJump_Stairs"}},
                                                                   {{"type", "AtmoXfade"}, {"fadeTime", 10}},
                                                                   {{"type", "TerrainRand"}},
                                                                   {{"type", "animSpeed"}}})}}}))
                .dump());
    SceneObject& a = tw.object("A");
    // An explicit zero must arrive as zero and not be taken for an unset field.
    EXPECT_EQ(a.get<events::Level>()->numStages, 0);
    // 0.5 and 1 are exact in binary floating point, so the colour can be compared without a
    // tolerance.
    EXPECT_EQ(a.get<events::ScareJump_Stairs>()->colourPicker, (Color{0.5f, 0.5f, 0.5f, 1}));
    auto atmo = a.get<events::AtmoXfade>();
    // Setting fadeTime must leave the other fields of the same component at their defaults, which
    // the next three checks sample.
    EXPECT_FLOAT_EQ(atmo->fadeTime, 10);
    EXPECT_FLOAT_EQ(atmo->minLightIntensity, 0.2f);
    EXPECT_FLOAT_EQ(atmo->maxFog, 0.02f);
    EXPECT_EQ(atmo->fadeState, events::FadeState::FadeBright);
    EXPECT_EQ(a.get<events::TerrainRand>()->count, 1000);
    EXPECT_FLOAT_EQ(a.get<events::animSpeed>()->s, 0.2f);
}

}  // namespace
}  // namespace dh::test
