// The house and its grounds (scenes/house.json, scene 1): the objects the behaviours name are
// there, the picture is dark but readable, the ending's spiders are in sight, only the front door
// opens by hand, the chain room opens the wardrobe's own door and the stairs begin at the stair
// hall's floor. The bot's routes through it are in
// routes_test.cpp.

#include <gtest/gtest.h>

#include <cmath>

#include "core/GameGlobals.h"
#include "enemies/spider_move.h"
#include "interaction/Door.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/character_body.h"
#include "platform/physics/mouse_look.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/renderer.h"
#include "platform/render/ui/text_element.h"
#include "tests/scenes/shipped_scene.h"

namespace dh::test {
namespace {

class HouseScene : public ::testing::Test {
protected:
    void load(bool render) { load_shipped_scene(tw, "house", render, 160, 90); }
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

// Beyond the final door: the little spiders come in sight of the player walking in (not inside or
// behind the altar), the giant ones come out of the dark far enough away to be seen walking for
// seconds, and their arrival fades the screen to the fader's own dark red, not a flat grey.
TEST_F(HouseScene, TheEndingsSpidersAreSeenComingAndFadeTheScreenToDarkRed) {
    load(false);
    tw.run_for(0.5);
    SceneObject& fader = tw.object("MainCamera/spiderFader");
    const Color red = fader.get<MeshRenderer>()->material()->get_color("_Color");
    EXPECT_GT(red.r, 0.1f);
    EXPECT_EQ(red.g + red.b, 0.0f);

    const Vec3 entering{0, 0.15f, 37.6f};  // through the door, facing the altar at z 40.8
    tw.get<CharacterBody>("Player").set_position(entering);
    tw.get<MouseLook>("Player").look(0, 0);
    tw.run_for(0.5);
    SceneObject& spiders = tw.object("House/Beyond/Events/activate_spiders/spiders");
    ASSERT_TRUE(spiders.active_in_scene());
    ASSERT_FALSE(spiders.children().empty());
    for (const auto& s : spiders.children()) {
        const Vec3 p = s->placement().position();
        EXPECT_GT(p.z, entering.z + 1.0f) << s->name() << ": in front of the player";
        EXPECT_LT(std::abs(p.x), 4.5f) << s->name();
        const bool in_altars_footprint = std::abs(p.x) < 1.5f && p.z > 40.1f;  // the altar: x ±1.2, z 40.4-41.2
        EXPECT_TRUE(!in_altars_footprint || p.y > 0.95f) << s->name() << ": inside or behind the altar";
    }

    const char* giants[] = {"House/Beyond/Events/activate_spiders/a", "House/Beyond/Events/activate_spiders/b"};
    tw.run_for(10.0);
    for (const char* g : giants) {
        ASSERT_TRUE(tw.object(g).active_in_scene()) << g;
        const auto& move = tw.get<enemies::spider_move>(g);
        const float d = glm::distance(tw.object(g).placement().position(), entering);
        EXPECT_GE(d - static_cast<float>(move.MaxDist), 5.0f * static_cast<float>(move.MoveSpeed))
            << g << ": at least 5 s of walking in sight";
        EXPECT_FALSE(move.played) << g;
    }
    tw.run_for(5.0);
    EXPECT_FALSE(fader.active_self()) << "the fade began before the giants had walked 5 s";
    tw.run_for(12.0);
    for (const char* g : giants) EXPECT_TRUE(tw.get<enemies::spider_move>(g).played) << g << " never arrived";
    ASSERT_TRUE(fader.active_self());
    EXPECT_EQ(fader.get<MeshRenderer>()->material()->get_color("_Color"), (Color{red.r, red.g, red.b, 1}));
}

// E opens a door in reach; the doors the story opens itself (the locked final door, the hall door
// the room chain opens) carry no reach tag, so E cannot skip the story.
// Scene 1's pause prompt dims the live scene behind it, whatever lights the frame, and the
// flashlight hint waits behind it instead of shining through.
TEST(PlayScene, ThePausePromptDimsTheSceneBehindIt) {
    TestWorld tw{0.02};
    load_shipped_scene(tw, "MainBHouseWorking2", true, 320, 180);
    Renderer* renderer = Renderer::of(tw.world());
    ASSERT_TRUE(renderer && renderer->drawing());
    bool esc = false;
    tw->set_input_feed([&](World& w) { w.input().set_key(Key::Escape, esc); });
    tw.run_for(3.5);
    ASSERT_EQ(core::GameGlobals::of(tw.world()).mainGameState, core::MainGameState::MAIN);
    ASSERT_GT(tw.get<TextElement>("Hints/Flashlight").color().a, 0.5f);
    // A band down the left edge, clear of the prompt's controls and texts.
    auto band = [&] {
        const Image img = renderer->read_frame();
        double sum = 0;
        int n = 0;
        for (int y = img.height / 4; y < img.height * 3 / 4; ++y)
            for (int x = 4; x < img.width / 5; ++x, ++n) {
                const std::size_t i = (static_cast<std::size_t>(y) * img.width + x) * 4;
                sum += (img.rgba[i] + img.rgba[i + 1] + img.rgba[i + 2]) / 3.0;
            }
        return sum / n;
    };
    const double live = band();
    ASSERT_GT(live, 10.0) << "the scene must show something to dim";
    esc = true;
    tw.step();
    esc = false;
    tw.step(3);
    ASSERT_EQ(core::GameGlobals::of(tw.world()).mainGameState, core::MainGameState::PAUSE);
    const double paused = band();
    EXPECT_LT(paused, live * 0.6) << "live " << live << ", paused " << paused;
    EXPECT_GT(paused, live * 0.2) << "dimmed, not blacked out";
    EXPECT_EQ(tw.get<TextElement>("Hints/Flashlight").color().a, 0.0f);
}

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

// The chain room's trigger opens the wardrobe: the leaf it swings is the wardrobe's own right
// door, drawn by the wardrobe's model where the model's door would stand, and that door of the
// model is off, so the opening shows the dark inside and no second door stays shut behind it.
TEST_F(HouseScene, TheChainRoomOpensTheWardrobesOwnDoor) {
    load(false);
    const std::string shell = "House/ChainRoom/Props/Wardrobe/Model/Wardrobe/";
    SceneObject& leaf = tw.object("House/ChainRoom/Events/activator_room/Door");
    SceneObject& drawn = tw.object("House/ChainRoom/Events/activator_room/Door/Model/Wardrobe/DoorR/LeafR");
    SceneObject& own = tw.object(shell + "DoorR/LeafR");
    EXPECT_FALSE(own.active_in_scene()) << "the model's own door gives way to the story's";
    for (const char* part : {"Carcass", "Cornice", "Plinth", "DoorL/LeafL", "DoorL/HandleL"})
        EXPECT_TRUE(tw.object(shell + part).active_in_scene()) << part;
    for (const char* part : {"Carcass", "Cornice", "Plinth", "DoorL"})
        EXPECT_FALSE(tw.object("House/ChainRoom/Events/activator_room/Door/Model/Wardrobe/" + std::string(part)).active_in_scene())
            << "the leaf's copy draws only the door: " << part;
    EXPECT_TRUE(drawn.active_in_scene());
    EXPECT_TRUE(tw.object("House/ChainRoom/Events/activator_room/Door/Model/Wardrobe/DoorR/HandleR").active_in_scene());
    EXPECT_FALSE(leaf.get<MeshRenderer>()) << "the leaf's box draws nothing of its own";
    EXPECT_EQ(leaf.tag(), "") << "E does not open it";

    // Shut, the copy's door stands exactly where the model's would, the leaf's box around it.
    const Vec3 shut = drawn.placement().position();
    EXPECT_LT(glm::length(shut - own.placement().position()), 0.005f);
    EXPECT_LT(glm::length(shut - leaf.placement().position()), 0.005f);
    const Vec3 size = leaf.placement().local_scale();
    EXPECT_NEAR(size.z, 0.53f * 1.5f, 0.01f) << "as wide as one of the wardrobe's doors";
    EXPECT_NEAR(size.y, 1.76f * 1.02f, 0.01f);
    EXPECT_LT(size.x, 0.06f);
    const Vec3 own_face = own.placement().forward();

    tw.run_for(2.2);  // the fade-in
    tw.get<CharacterBody>("Player").set_position({7.5f, 0.15f, 14});  // into the chain room's trigger
    tw.run_for(3.0);
    EXPECT_EQ(tw->prefs().get_int("door_room"), 1);
    // Open, the door has turned a quarter about its outer (south) edge, out into the room.
    const Vec3 open = drawn.placement().position();
    EXPECT_LT(open.x, shut.x - 0.3f) << "it swung out into the room";
    EXPECT_NEAR(std::abs(glm::dot(drawn.placement().forward(), own_face)), 0.0f, 0.05f) << "a quarter turn";
    EXPECT_FALSE(own.active_in_scene()) << "nothing shut is left behind it";
    EXPECT_TRUE(tw.object("House/ChainRoom/Props/Wardrobe/Inside").active_in_scene());
}

TEST_F(HouseScene, TheGhoulsStepsAreHeardOnTheGroundsAndFadeOutBeforeTheHouse) {
    load(false);
    auto& ghoul = tw.get<AudioSource>("Grounds/Events/ghoul_sound");
    ASSERT_EQ(ghoul.spatial(), SoundSpace::Positional);
    ASSERT_EQ(ghoul.rolloff(), RollOff::Linear);  // silent from max_distance on
    const Vec3 at = ghoul.object().placement().position();
    struct Place {
        const char* path;
        bool heard;
    };
    const Place places[] = {{"Grounds/Events/Scare_littleforest", true},
                            {"Grounds/Events/AtmoXfade", true},
                            {"Grounds/Events/deactivte_slender", true},
                            {"House/Hall/Events/activate_activator", false},
                            {"House/Corridor/Events/truesound", false},
                            {"House/TvRoom/Events/tvactivator", false},
                            {"House/Corridor/Events/final_door", false},
                            {"House/Beyond/Events/activate_spiders", false}};
    for (const Place& p : places) {
        const float d = glm::length(tw.object(p.path).placement().position() - at);
        EXPECT_EQ(d < ghoul.max_distance(), p.heard) << p.path << " is " << d << " from the ghoul";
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
