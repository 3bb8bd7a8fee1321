#include "events/activate_spiders.h"
#include "events/final_door.h"
#include "events/house_doors.h"
#include "events/house_switches.h"
#include "events/key_obtained.h"
#include "tests/events/events_fixture.h"

namespace dh::test {
namespace {

using piece::clip;
using piece::thing;
using piece::volume;

/// The house from its first doors to the spiders: the doors, the objects the triggers switch,
/// one source per sound and one trigger volume per behaviour, 10 units apart along x.
Json house() {
    Json sounds = {{"name", "Snd"}, {"children", Json::array()}};
    for (const char* s : {"room", "act", "close", "hit", "final", "over", "spiders", "ambulance"})
        sounds["children"].push_back(piece::source(s));
    Json letters = {{"name", "House"}, {"children", Json::array()}};
    Json over = {{"type", "thehouseisover"}, {"Source", "Snd/over"}, {"sound", clip()}};
    for (char c = 'a'; c <= 'm'; ++c) {
        const std::string n(1, c);
        letters["children"].push_back(thing(n));
        over[n] = "House/" + n;
    }
    return piece::scene(Json::array({
        piece::body(),
        sounds,
        letters,
        piece::door("DoorAct", 10),
        piece::door("DoorRoom", 20),
        piece::door("DoorOne", 30),
        piece::door("DoorTwo", 40),
        piece::door("FinalDoor", 60),
        thing("Activator", false),
        thing("Message", false),
        thing("Baby", false),
        thing("Room", false),
        thing("Tv", false),
        thing("Walls", false),
        thing("Rej"),
        thing("Mbsa", false),
        thing("Mbsb", false),
        thing("KeyMessage", false),
        thing("Heartbeat", false),
        thing("Reverse", false),
        thing("Breather"),
        thing("MusicBox"),
        {{"name", "Spiders"}, {"children", Json::array({thing("s1", false), thing("s2", false)})}},
        thing("GiantA", false),
        thing("GiantB", false),
        volume("ActTrig", 10,
               {{"type", "activate_activator"}, {"activator", "Activator"}, {"Door", "DoorAct"}, {"Source", "Snd/act"},
                {"sound", clip()}}),
        volume("RoomTrig", 20,
               {{"type", "activator_room"}, {"Door", "DoorRoom"}, {"Source", "Snd/room"}, {"sound", clip()}}),
        volume("DoorOneTrig", 30, {{"type", "Door_close_one_controller"}, {"Door", "DoorOne"}}),
        volume("OpenDoorTrig", 40, {{"type", "open_door"}, {"Door", "DoorTwo"}}),
        volume("CloseSound", 50, {{"type", "close_sound"}, {"source", "Snd/close"}, {"clip", clip()}}),
        volume("FinalTrig", 60,
               {{"type", "final_door"}, {"Door", "FinalDoor"}, {"Message", "Message"}, {"sound", clip()},
                {"Source", "Snd/final"}, {"room", "Room"}, {"Baby", "Baby"}, {"tvactivator", "Tv"}, {"walls", "Walls"},
                {"rej", "Rej"}, {"key", "Key"}, {"mbsa", "Mbsa"}, {"mbsb", "Mbsb"}}),
        [] {
            // The key's own object carries its trigger and is the `me` it switches off.
            Json key = volume("Key", 70,
                              {{"type", "key_obtained"}, {"message", "KeyMessage"}, {"me", "Key"},
                               {"heartbeath", "Heartbeat"}, {"hit", clip()}, {"hitsource", "Snd/hit"},
                               {"reverse", "Reverse"}, {"breather", "Breather"}, {"musicbox", "MusicBox"}});
            key["active"] = false;
            return key;
        }(),
        volume("Over", 80, over),
        volume("SpidersTrig", 90,
               {{"type", "activate_spiders"}, {"a", "GiantA"}, {"b", "GiantB"}, {"spiders", {"Spiders/s1", "Spiders/s2"}},
                {"sound", clip()}, {"source", "Snd/spiders"}, {"soundambulance", clip(660)},
                {"sourceambulance", "Snd/ambulance"}}),
    }));
}

class House : public EventsTest {
protected:
    void SetUp() override {
        load(house());
        step();  // first frames
    }
    void visit(const std::string& path) {
        enter(path);
        leave();
    }
    int gta() { return get<events::activate_activator>("ActTrig").gta; }
};

TEST_F(House, TheChainInOrderRaisesTheKeysAndSwitchesTheObjectsStepByStep) {
    // The activator shows its object; before the room door is open a second visit changes nothing.
    visit("ActTrig");
    EXPECT_EQ(gta(), 1);
    EXPECT_TRUE(on("Activator"));
    visit("ActTrig");
    EXPECT_EQ(gta(), 1);
    EXPECT_EQ(swings("DoorAct"), 0);

    // The room trigger opens its door once and raises "door_room".
    visit("RoomTrig");
    visit("RoomTrig");
    EXPECT_EQ(swings("DoorRoom"), 1);
    EXPECT_EQ(key("door_room"), 1);
    ASSERT_EQ(heard_from("Snd/room").size(), 1u);
    EXPECT_FLOAT_EQ(heard_from("Snd/room")[0].volume, 1);

    // Now the activator hides its object, swings its door and plays its sound, once.
    visit("ActTrig");
    visit("ActTrig");
    EXPECT_EQ(gta(), 2);
    EXPECT_FALSE(on("Activator"));
    EXPECT_EQ(swings("DoorAct"), 1);
    EXPECT_TRUE(door_open("DoorAct"));
    EXPECT_EQ(heard_from("Snd/act").size(), 1u);

    // The door triggers swing on every entry and raise "doorone"; then the closing sound plays once.
    visit("DoorOneTrig");
    EXPECT_EQ(key("doorone"), 1);
    EXPECT_TRUE(door_open("DoorOne"));
    visit("OpenDoorTrig");
    EXPECT_TRUE(door_open("DoorTwo"));
    visit("OpenDoorTrig");
    EXPECT_FALSE(door_open("DoorTwo"));  // the second swing shuts it
    EXPECT_EQ(swings("DoorOne"), 1);
    EXPECT_EQ(swings("DoorTwo"), 2);
    EXPECT_EQ(key("doorone"), 1);
    visit("CloseSound");
    visit("CloseSound");
    ASSERT_EQ(heard_from("Snd/close").size(), 1u);
    EXPECT_FLOAT_EQ(heard_from("Snd/close")[0].volume, 0.5f);

    // The final door without the key: message for 3 s, the house's next objects at once, the
    // baby and its room 1.5 s later; the door stays shut.
    const double t = enter("FinalTrig");
    leave();
    for (const char* o : {"Message", "Tv", "Walls", "Key", "Mbsa", "Mbsb"}) EXPECT_TRUE(on(o)) << o;
    EXPECT_FALSE(on("Rej"));
    EXPECT_FALSE(on("Baby"));
    run_until(t + 1.48);
    EXPECT_FALSE(on("Baby"));
    run_until(t + 1.5);
    EXPECT_TRUE(on("Baby"));
    EXPECT_TRUE(on("Room"));
    run_until(t + 2.98);
    EXPECT_TRUE(on("Message"));
    run_until(t + 3);
    EXPECT_FALSE(on("Message"));
    EXPECT_EQ(swings("FinalDoor"), 0);
    EXPECT_EQ(heard_from("Snd/final").size(), 0u);

    // A second visit without the key runs nothing again.
    object("Rej").set_active(true);
    visit("FinalTrig");
    EXPECT_TRUE(on("Rej"));
    EXPECT_FALSE(on("Message"));

    // The key: music box off, message for 1 s, "llave" raised, the hit, the heartbeat on and the
    // breathing off; its own object goes at 2.1 s and the reverb still comes on at 10 s.
    const double k = enter("Key");
    EXPECT_FALSE(on("MusicBox"));
    EXPECT_TRUE(on("KeyMessage"));
    EXPECT_EQ(key("llave"), 1);
    EXPECT_EQ(heard_from("Snd/hit").size(), 1u);
    EXPECT_TRUE(on("Heartbeat"));
    EXPECT_FALSE(on("Breather"));
    run_until(k + 1);
    EXPECT_FALSE(on("KeyMessage"));
    run_until(k + 2.08);
    EXPECT_TRUE(on("Key"));
    run_until(k + 2.1);
    EXPECT_FALSE(on("Key"));
    run_until(k + 9.98);
    EXPECT_FALSE(on("Reverse"));
    run_until(k + 10);
    EXPECT_TRUE(on("Reverse"));
    leave();

    // Back at the final door with the key: it opens once, with its sound at 0.5.
    visit("FinalTrig");
    visit("FinalTrig");
    EXPECT_EQ(swings("FinalDoor"), 1);
    ASSERT_EQ(heard_from("Snd/final").size(), 1u);
    EXPECT_FLOAT_EQ(heard_from("Snd/final")[0].volume, 0.5f);

    // The house closes: one sound, the thirteen objects off, the breathing at 0.1.
    visit("Over");
    visit("Over");
    EXPECT_EQ(heard_from("Snd/over").size(), 1u);
    for (char c = 'a'; c <= 'm'; ++c) EXPECT_FALSE(on(std::string("House/") + c)) << c;
    EXPECT_FLOAT_EQ(fkey("breather_sound"), 0.1f);

    // The spiders: all of them at once, the giants at 10 s, the ambulance at 26.5 s at volume 7.
    const double s = enter("SpidersTrig");
    leave();
    EXPECT_TRUE(on("Spiders/s1"));
    EXPECT_TRUE(on("Spiders/s2"));
    EXPECT_EQ(key("spiders"), 1);
    ASSERT_EQ(heard_from("Snd/spiders").size(), 1u);
    EXPECT_FLOAT_EQ(heard_from("Snd/spiders")[0].volume, 5);
    run_until(s + 9.98);
    EXPECT_FALSE(on("GiantA"));
    run_until(s + 10);
    EXPECT_TRUE(on("GiantA"));
    EXPECT_TRUE(on("GiantB"));
    run_until(s + 26.48);
    EXPECT_TRUE(heard_from("Snd/ambulance").empty());
    run_until(s + 26.5);
    ASSERT_EQ(heard_from("Snd/ambulance").size(), 1u);
    EXPECT_FLOAT_EQ(heard_from("Snd/ambulance")[0].volume, 7);
    // A scene of another name loads no credits.
    run_until(s + 38);
    EXPECT_EQ(tw->scenes().active_name(), "test");
}

TEST_F(House, TheFinalDoorEnteredFirstWithTheKeyOpensAndSkipsTheFirstEntryStepsForGood) {
    tw->prefs().set_int("llave", 1);
    visit("FinalTrig");
    EXPECT_EQ(swings("FinalDoor"), 1);
    EXPECT_EQ(heard_from("Snd/final").size(), 1u);
    EXPECT_TRUE(get<events::final_door>("FinalTrig").played);
    tw->prefs().set_int("llave", 0);
    visit("FinalTrig");
    EXPECT_FALSE(on("Message"));
    EXPECT_FALSE(on("Key"));
    EXPECT_EQ(swings("FinalDoor"), 1);
}

TEST_F(House, TheClosingSoundWaitsForTheFirstDoorAndAStoredKeyCountsFromTheStart) {
    visit("CloseSound");
    EXPECT_TRUE(heard_from("Snd/close").empty());
    EXPECT_FALSE(get<events::close_sound>("CloseSound").played);
    // "doorone" is never cleared: from an earlier game it is already 1.
    tw->prefs().set_int("doorone", 1);
    visit("CloseSound");
    EXPECT_EQ(heard_from("Snd/close").size(), 1u);
}

TEST_F(House, TheSpidersDoNothingWhileTheirKeyIsSet) {
    for (const int stored : {1, 2, -1}) {
        SCOPED_TRACE(stored);
        load(house(), "MainBHouseWorking2");
        step();
        tw->prefs().set_int("spiders", stored);
        visit("SpidersTrig");
        EXPECT_FALSE(on("Spiders/s1"));
        EXPECT_FALSE(get<events::activate_spiders>("SpidersTrig").played);
        EXPECT_EQ(tw->scheduler().pending_calls(), 0u);
        run_until(now() + 38);
        EXPECT_FALSE(on("GiantA"));
        EXPECT_TRUE(heard_from("Snd/spiders").empty());
        EXPECT_TRUE(heard_from("Snd/ambulance").empty());
        EXPECT_EQ(tw->scenes().active_name(), "MainBHouseWorking2");
        EXPECT_EQ(key("spiders"), stored);
    }
}

TEST_F(House, TheActivatorEnteredFirstAfterTheRoomRunsBothStagesInOneEntry) {
    visit("RoomTrig");
    ASSERT_EQ(key("door_room"), 1);
    visit("ActTrig");
    EXPECT_EQ(gta(), 2);
    EXPECT_FALSE(on("Activator"));
    EXPECT_TRUE(door_open("DoorAct"));
    EXPECT_EQ(heard_from("Snd/act").size(), 1u);
    visit("ActTrig");
    EXPECT_EQ(swings("DoorAct"), 1);
    EXPECT_FALSE(on("Activator"));
    EXPECT_EQ(heard_from("Snd/act").size(), 1u);
}

TEST_F(House, FirstFramesClearTheRoomAndKeyFlags) {
    EXPECT_EQ(key("door_room"), 0);
    EXPECT_EQ(key("llave"), 0);
    // The first frames ran in SetUp; values stored before a new load are cleared again.
    tw->prefs().set_int("door_room", 1);
    tw->prefs().set_int("llave", 1);
    load(house());
    step();
    EXPECT_EQ(key("door_room"), 0);
    EXPECT_EQ(key("llave"), 0);
}

// ---- missing references ----

/// A reference the scene leaves empty ends the hook at the step that needs it.
class HouseWithout : public House {
protected:
    void SetUp() override {}
    void load_without(const std::string& trigger, const std::string& field) {
        Json doc = house();
        for (auto& o : doc["objects"])
            if (o["name"] == trigger) o["components"][1][field] = nullptr;
        load(doc);
        step();
    }
};

TEST_F(HouseWithout, AFinalDoorMissingAnObjectRetriesItsFirstEntryStepsOnTheNextEntry) {
    load_without("FinalTrig", "walls");
    visit("FinalTrig");
    EXPECT_TRUE(on("Tv"));
    EXPECT_FALSE(on("Key"));  // after the missing walls
    EXPECT_FALSE(get<events::final_door>("FinalTrig").played);
    // The scene's walls come back; the next entry runs the steps again.
    get<events::final_door>("FinalTrig").walls = object("Walls");
    visit("FinalTrig");
    EXPECT_TRUE(on("Key"));
    EXPECT_TRUE(get<events::final_door>("FinalTrig").played);
}

TEST_F(HouseWithout, ASpiderMissingFromTheListSpendsTheTriggerWithoutAnEnding) {
    Json doc = house();
    for (auto& o : doc["objects"])
        if (o["name"] == "SpidersTrig") o["components"][1]["spiders"] = {"Spiders/s1", nullptr};
    load(doc, "MainBHouseWorking2");
    step();
    visit("SpidersTrig");
    EXPECT_TRUE(on("Spiders/s1"));
    EXPECT_TRUE(get<events::activate_spiders>("SpidersTrig").played);
    EXPECT_EQ(key("spiders"), 0);
    EXPECT_EQ(tw->scheduler().pending_calls(), 0u);
    visit("SpidersTrig");
    EXPECT_TRUE(heard_from("Snd/spiders").empty());
}

TEST_F(HouseWithout, AnEmptyClipIsAMissingReferenceAndTheTriggerPlaysOnTheNextEntry) {
    load_without("CloseSound", "clip");
    tw->prefs().set_int("doorone", 1);
    visit("CloseSound");
    EXPECT_TRUE(heard_from("Snd/close").empty());
    EXPECT_FALSE(get<events::close_sound>("CloseSound").played);  // the step after the sound
    EXPECT_TRUE(tw.logged(R"(missing reference in close_sound.on_trigger_enter on "CloseSound": one-shot clip on "Snd/close")"));
    get<events::close_sound>("CloseSound").clip = get<events::final_door>("FinalTrig").sound;
    visit("CloseSound");
    EXPECT_EQ(heard_from("Snd/close").size(), 1u);
    EXPECT_TRUE(get<events::close_sound>("CloseSound").played);
}

TEST_F(HouseWithout, ARoomTriggerWithoutItsDoorStaysReady) {
    load_without("RoomTrig", "Door");
    visit("RoomTrig");
    EXPECT_FALSE(get<events::activator_room>("RoomTrig").opened);
    EXPECT_EQ(key("door_room"), 0);
    EXPECT_TRUE(heard_from("Snd/room").empty());
}

}  // namespace
}  // namespace dh::test
