// The house and its grounds (scenes/house.json, scene 1): the bot plays the story through it and
// down the stairway to game over, the objects the behaviours name are there, the picture is dark
// but readable, and only the front door opens by hand.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "interaction/Door.h"
#include "platform/app/register_all.h"
#include "platform/app/runner.h"
#include "platform/physics/character_body.h"
#include "platform/physics/mouse_look.h"
#include "platform/render/renderer.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

using nlohmann::json;

/// A headless bot run of a route of scenes/routes at the fixed frame time, writing its store and
/// trace under dir.
RunOptions route_run(const TempDir& dir, const char* route) {
    RunOptions o;
    o.data = source_dir();
    o.bot = source_dir() / "scenes/routes" / route;
    o.dt = 0.02;
    o.prefs = dir / "prefs.json";
    o.trace = dir / "trace.jsonl";
    return o;
}

// The main route plays scene 1 as a player would, through its real doors and triggers: it ends
// only if every step of the story opened the way to the next (the chain opens the hall door, the
// first visit to the final door brings the key, the key opens the final door).
class MainRoute : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(MainRoute, BotPlaysTheHouseInTheStorysOrderUntilTheSpidersCome) {
    TempDir dir;
    RunOptions o = route_run(dir, "main.json");
    o.seed = GetParam();
    ASSERT_EQ(run(o), 0);

    std::vector<std::string> reached;
    std::string end, scene;
    // The callerads volumes on the way raise the interstitial; the bot closes it with a click.
    int shown = 0, closed = 0, bot_closed = 0;
    std::ifstream in(o.trace);
    for (std::string line; std::getline(in, line);) {
        json l = json::parse(line);
        if (l["event"] == "ads" && l["call"] == "interstitial.show" && l["loaded"] == true) ++shown;
        if (l["event"] == "ads" && l["call"] == "interstitial.close") ++closed;
        if (l["event"] != "bot") continue;
        if (l["status"] == "ad" && l["text"].get<std::string>().starts_with("bot: closed")) ++bot_closed;
        if (l["status"] == "reached") reached.push_back(l["name"]);
        if (l["status"] == "scene") scene = l["scene"];
        if (l["status"] == "done" || l["status"] == "failed") end = l["status"];
    }
    EXPECT_EQ(end, "done");
    EXPECT_EQ(scene, "MainBHouseWorking2");
    EXPECT_GE(shown, 1);
    EXPECT_EQ(closed, shown) << "an interstitial was left on screen";
    EXPECT_EQ(bot_closed, closed) << "the bot reports every ad it closed";
    // The story's places, in order (the route has further waypoints between them).
    const std::vector<std::string> story = {"forest path",         "near the house", "hall",
                                            "chain room",          "final door, locked", "television room",
                                            "first music-box room", "second music-box room", "crying baby's room",
                                            "the key",             "final door, open",  "the house is over",
                                            "the spiders"};
    auto at = reached.begin();
    for (const auto& place : story) {
        at = std::find(at, reached.end(), place);
        ASSERT_NE(at, reached.end()) << "not reached in order: " << place;
    }
    // The story's keys as the triggers left them: the room chain ran, the front door was used,
    // the key was taken, the spiders came and the house was closed (breathing down to 0.1).
    json prefs = json::parse(std::ifstream(o.prefs));
    EXPECT_EQ(prefs["ints"]["door_room"], 1);
    EXPECT_EQ(prefs["ints"]["doorone"], 1);
    EXPECT_EQ(prefs["ints"]["llave"], 1);
    EXPECT_EQ(prefs["ints"]["spiders"], 1);
    EXPECT_NEAR(prefs["floats"]["breather_sound"].get<double>(), 0.1, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Seeds, MainRoute, ::testing::Values(1u, 7u, 23u));

// The house's one road to game over: the stair hall's scare puts the player at the head of the
// stairs, and the descent ends the game on the segment Level drew for its last scare.
TEST(HouseStairs, TheDescentEndsTheGameOnTheDrawnSegment) {
    TempDir dir;
    RunOptions o = route_run(dir, "house_stairs.json");
    o.watch = {"Main:MainGame.debugGameState", "House/StairHall/Events/Level:Level.currentStage",
               "House/StairHall/Events/Level:Level.scareStage"};
    ASSERT_EQ(run(o), 0);
    int stage = 0, stage_at_game_over = -1, scare_stage = -1;
    std::ifstream in(o.trace);
    for (std::string line; std::getline(in, line);) {
        json l = json::parse(line);
        if (l["event"] != "watch") continue;
        if (l["watch"] == "House/StairHall/Events/Level:Level.currentStage") stage = l["value"];
        if (l["watch"] == "House/StairHall/Events/Level:Level.scareStage") scare_stage = l["value"];
        if (l["watch"] == "Main:MainGame.debugGameState" && l["value"] == "GAME_OVER") stage_at_game_over = stage;
    }
    // Level draws the last scare's segment from the second half of the ten.
    EXPECT_EQ(stage_at_game_over, scare_stage);
    EXPECT_GE(scare_stage, 5);
    EXPECT_LE(scare_stage, 9);
}

class HouseScene : public ::testing::Test {
protected:
    void load(bool render) {
        register_all();
        tw->scenes().set_data_root(source_dir());
        tw->scenes().load_project();
        RunOptions o;
        o.render = render;
        o.width = 160;
        o.height = 90;
        install_modules(tw.world(), o);
        auto entry = tw->scenes().resolve("house");
        ASSERT_TRUE(entry);
        tw->scenes().load_now(*entry);
    }
    TestWorld tw{0.05};
};

TEST_F(HouseScene, EveryPlaceOfTheStoryIsMarkedWhereTheBehavioursWillLookForIt) {
    load(false);
    // Objects that behaviours find by name or that their fields name: each trigger volume and enemy.
    for (const char* path : {
             "Player", "MainCamera", "Sounds", "Main", "Terrain", "Enemy", "Stairway/loopSegment_01/refPosMiddle",
             "Stairway/loopSegment_01/refPosScare", "Stairway/loopSegment_02/refPosMiddle",
             "Stairway/loopSegment_02/refPosScare", "admob", "slender_activer", "deactivte_slender",
             "Scare_littleforest/scare", "BasicSlenderTeleport", "AtmoXfade", "ghoul_sound", "callerads", "open_door",
             "Door_close_one_controller", "close_sound", "activate_activator/activator", "activator_room",
             "final_door/Message", "final_door/Door", "Trig/scare", "truesound", "destroymebabyone", "wall_activate",
             "wall_deactivate", "walls", "balls_activator/balls", "skull_fall/Skull", "monster_house1_initializer",
             "tvactivator/stati", "mbsa/musicbox_start", "mbsb/musicbox_start", "musicbox", "stop_musicbox", "Baby",
             "room", "key/key_obtained", "key/message", "rej", "heartbeath", "reverse", "breather",
             "Start_Stairs", "ScareJump_Stairs/X", "eliminate_stairs_1", "eliminate_stairs_2", "enter_LF_Breather",
             "exit_LF_Breather", "Level", "thehouseisover", "activate_spiders/spiders", "activate_spiders/a",
             "activate_spiders/b"}) {
        bool found = false;
        std::string_view p = path;
        std::string_view first = p.substr(0, p.find('/'));
        std::string_view rest = p.find('/') == std::string_view::npos ? "" : p.substr(p.find('/') + 1);
        // Anywhere in the scene: the room groups around them are free to change.
        std::vector<SceneObject*> stack;
        for (const auto& r : tw->scene().roots()) stack.push_back(r.get());
        while (!stack.empty() && !found) {
            SceneObject* o = stack.back();
            stack.pop_back();
            if (o->name() == first && (rest.empty() || o->find(rest))) found = true;
            for (const auto& c : o->children()) stack.push_back(c.get());
        }
        EXPECT_TRUE(found) << path;
    }
    // The stairway's segments are templates: nothing of them stands in the house until copied.
    EXPECT_FALSE(tw.object("House/StairHall/Stairway/loopSegment_01").active_self());
    EXPECT_FALSE(tw.object("House/StairHall/Stairway/loopSegment_02").active_self());
}

TEST_F(HouseScene, WithTheFlashlightOnEveryRoomOnTheWayIsReadable) {
    load(true);
    Renderer* renderer = Renderer::of(tw.world());
    ASSERT_TRUE(renderer && renderer->drawing());
    bool press = false;
    tw->set_input_feed([&](World& w) {
        w.input().set_key(Key::F, press);
    });
    tw.run_for(2.3);  // the fade-in
    press = true;
    tw.step();
    press = false;
    tw.step();
    ASSERT_TRUE(tw.object("MainCamera/null/flashlight").active_in_scene());

    struct View {
        const char* name;
        Vec3 at;
        float yaw;
    };
    auto& body = tw.get<CharacterBody>("Player");
    auto& look = tw.get<MouseLook>("Player");
    for (const View& v : {View{"grounds", {0, 0.1f, -58}, 0}, View{"path", {-2.5f, 0, -22}, 15},
                          View{"hall", {0, 0.15f, 11}, 0}, View{"chain room", {4, 0.15f, 13.7f}, 90},
                          View{"stair hall", {-4, 0.15f, 13.7f}, -90}, View{"corridor", {0, 0.15f, 19}, 0},
                          View{"television room", {-2, 0.15f, 20.5f}, -90},
                          View{"first music-box room", {-2, 0.15f, 25.2f}, -90},
                          View{"second music-box room", {-2, 0.15f, 29.7f}, -90},
                          View{"baby's room", {2, 0.15f, 21.7f}, 90}, View{"key's room", {2, 0.15f, 28.7f}, 90},
                          View{"beyond the final door", {0, 0.15f, 33}, 0}}) {
        body.set_position(v.at);
        look.look(v.yaw, 0);
        tw.step(3);
        const Image img = renderer->read_frame();
        ASSERT_FALSE(img.rgba.empty());
        double sum = 0;
        for (std::size_t i = 0; i < img.rgba.size(); i += 4)
            sum += (img.rgba[i] + img.rgba[i + 1] + img.rgba[i + 2]) / 3.0;
        const double mean = sum / (img.width * img.height);
        EXPECT_GE(mean, 20.0) << v.name;
        EXPECT_LE(mean, 90.0) << v.name << ": a night house stays dark";
    }
}

// E opens a door in reach; the doors the story opens itself (the locked final door, the hall door
// the room chain opens) carry no reach tag, so E cannot skip the story.
TEST_F(HouseScene, OnlyTheFrontDoorOpensByHand) {
    load(false);
    struct Case {
        const char* door;
        Vec3 at;
        float yaw;
        bool opens;
    };
    const Case cases[] = {{"House/Porch/Events/open_door/Door", {0, 0.1f, 7.9f}, 0, true},
                          {"House/Corridor/Events/final_door/Door", {0, 0.15f, 29.6f}, 0, false},
                          {"House/Hall/Events/activate_activator/Door", {0, 0.15f, 15.6f}, 0, false}};
    std::vector<interaction::Door*> doors;
    for (const Case& c : cases) doors.push_back(&tw.get<interaction::Door>(c.door));
    bool hold = false;
    tw->set_input_feed([&](World& w) { w.input().set_key(Key::E, hold); });
    tw.run_for(2.2);  // the fade-in
    auto& body = tw.get<CharacterBody>("Player");
    auto& look = tw.get<MouseLook>("Player");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        body.set_position(c.at);
        look.look(c.yaw, 0);
        tw.step(3);
        hold = true;
        tw.run_for(0.3);
        hold = false;
        EXPECT_EQ(doors[i]->Running || doors[i]->n > 0, c.opens) << c.door;
        tw.run_for(1.5);
    }
}

// The descent is built in the open shaft under the stair hall: the head of its first flight has a
// floor, and the first flight leads down to its landing.
TEST_F(HouseScene, TheStairsBeginAtTheStairHallsFloor) {
    load(false);
    tw.run_for(0.5);
    auto& body = tw.get<CharacterBody>("Player");
    body.set_position({-9.0f, 0.15f, 11.6f});
    tw.run_for(1.0);
    EXPECT_GT(tw.object("Player").placement().position().y, 0.0f) << "fell into the shaft at the head of the stairs";
    body.set_position({-9.0f, -1.6f, 15.6f});
    tw.run_for(1.0);
    EXPECT_NEAR(tw.object("Player").placement().position().y, -1.75f, 0.2f) << "the first landing";
}

}  // namespace
}  // namespace dh::test
