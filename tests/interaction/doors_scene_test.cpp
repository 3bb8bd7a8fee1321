/*
 * Tests the doors scene as it is stored on disk, so a change to its layout can fail here without
 * any change in code. Most of the tests load the scene straight into the test world, step once so
 * that the doors hang from their hinges, and then check swings, door variety, sight lines and
 * fallen crates. The last one starts the whole program with a timeline of key presses and judges
 * it by the trace it writes.
 */
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "interaction/Detection.h"
#include "interaction/Door.h"
#include "platform/app/runner.h"
#include "platform/physics/physics.h"
#include "tests/interaction/interaction_fixture.h"

namespace dh::test {
namespace {

using interaction::Door;

class DoorsScene : public InteractionTest {
protected:
    DoorsScene() {
        tw->scenes().replace(build_scene(tw.world(), source_dir() / "scenes" / "doors.json", "doors", -1));
        step();
    }
    // Relies on the step in the constructor, since the path exists only once the door is below its
    // hinge. Several roots are called "hinge", and the door's name tells them apart.
    Door& door(const std::string& name) { return *tw.object("hinge/" + name).get<Door>(); }
};

TEST_F(DoorsScene, EachDoorSwingsIntoTheSpaceBehindItsOpening) {
    struct Case {
        const char* door;
        Vec3 axis;    // the world axis along which it must move
        float beyond; // where its centre ends up along that axis
        bool more;    // beyond is a lower bound (else an upper one)
    };
    // The room reaches from -4 to 4, so a bound of 4.1 or -4.1 puts the door's centre outside the
    // wall it opens through. DoorHidden only has to end below x = 4.
    for (Case c : {Case{"DoorLeft", kForward, 4.1f, true}, Case{"DoorRight", kForward, -4.1f, false},
                   Case{"DoorOnce", kForward, -4.1f, false}, Case{"DoorWideZ", kRight, -4.1f, false},
                   Case{"DoorHidden", kRight, 4.0f, false}}) {
        SCOPED_TRACE(c.door);
        Door& d = door(c.door);
        d.open_now();
        run_until_still(d);
        const float along = glm::dot(d.object().placement().position(), c.axis);
        if (c.more) {
            EXPECT_GT(along, c.beyond);
        } else {
            EXPECT_LT(along, c.beyond);
        }
    }
    // The counter moves because this door has a limit on its swings. Without one it would stay at
    // 0.
    EXPECT_EQ(door("DoorOnce").n, 1);
}

TEST_F(DoorsScene, DoorsCoverEveryHingeCaseAndAOneTimeDoor) {
    std::set<std::string> cases;
    bool one_time = false;
    for (const auto& root : tw->scene().roots()) {
        if (root->name() != "hinge") continue;
        for (const auto& o : root->children()) {
            const auto d = o->get<Door>();
            if (!d) continue;
            const Vec3 s = o->placement().local_scale();
            // The set drops repeats, so more doors of a known kind do no harm, while losing the
            // last door of a kind fails the comparison. Equal extents count as wide z here, as
            // they do in the hinge's set-up.
            cases.insert(std::string(d->HingeSide == Door::SideOfHinge::Left ? "Left" : "Right") +
                         (s.x > s.z ? " wide x" : " wide z"));
            one_time = one_time || d->TimesMoveable == 1;
        }
    }
    EXPECT_EQ(cases, (std::set<std::string>{"Left wide x", "Left wide z", "Right wide x", "Right wide z"}));
    EXPECT_TRUE(one_time);
}

TEST_F(DoorsScene, PartitionHidesTheCupboardDoorFromTheMiddleOfTheRoom) {
    // A lambda, so the ray is cast afresh after the partition is switched off. It reaches from x =
    // 0.5 to 4.5, and the second look proves that the door lies within that length and that the
    // partition alone hid it.
    auto look = [&] { return physics(tw.world()).raycast(Vec3{0.5f, 1.7f, 2.2f}, kRight, 4); };
    ASSERT_TRUE(look());
    EXPECT_EQ(look()->object->name(), "Partition");
    tw.object("Partition").set_active(false);
    ASSERT_TRUE(look()) << "without the partition the door is in reach";
    EXPECT_EQ(look()->object->name(), "DoorHidden");
}

TEST_F(DoorsScene, DroppedCratesLandInsideTheRoom) {
    step(150);
    for (int i = 1; i <= 5; ++i) {
        const Vec3 p = tw.object("DropCrate" + std::to_string(i)).placement().position();
        EXPECT_GT(p.x, -4);
        EXPECT_LT(p.x, 4);
        EXPECT_GT(p.z, -4);
        EXPECT_LT(p.z, 4);
        EXPECT_GT(p.y, 0);
        // The upper bound also catches crates that came to rest on top of something or are still
        // falling.
        EXPECT_LT(p.y, 0.5f) << "lying on the floor";
    }
}

// As a person tries it: walk up to the door ahead, press E, and it swings open about its hinge.
TEST(DoorsRun, WalkingUpAndPressingEOpensTheDoorAhead) {
    TempDir dir;
    RunOptions opts;
    opts.scene = "doors";
    opts.prefs = dir / "prefs.json";
    opts.trace = dir / "trace.jsonl";
    opts.input = dir / "timeline.json";
    opts.dt = 0.02;
    // 7 s at 0.02 s per frame is 350 frames. The swing starts at frame 160, which leaves 190
    // frames for it to end before the run does.
    opts.seconds = 7;
    opts.watch = {"Reach:Detection.InReach", "hinge/DoorLeft:Door.Running"};
    opts.development = false;
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the run reads it.
    std::ofstream(opts.input) << R"([{"t": 2.3, "key": "w"}, {"t": 2.8, "key": "w", "down": false},
                                    {"t": 3.2, "press": "e"}])";
    ::testing::internal::CaptureStderr();
    const int status = dh::run(opts);
    // Fetched before the status is checked, so that a failed run shows its own error output.
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, 0) << err;

    std::vector<std::pair<std::uint64_t, bool>> reach, running;
    std::ifstream in(opts.trace);
    for (std::string line; std::getline(in, line);) {
        const json e = json::parse(line);
        if (e["event"] != "watch") continue;
        // Two values are watched, so an entry that is not about reach belongs to the door's
        // `Running`.
        auto& list = e["watch"] == "Reach:Detection.InReach" ? reach : running;
        list.emplace_back(e["frame"].get<std::uint64_t>(), e["value"].get<bool>());
    }
    // The first entry is the value at the start and the second is the change to true, so at least
    // two are needed before index 1 is read.
    ASSERT_GE(reach.size(), 2u);
    EXPECT_TRUE(reach[1].second);
    EXPECT_LT(reach[1].first, 160u) << "the door is in reach before E goes down";
    ASSERT_EQ(running.size(), 3u) << "still, swinging, still";
    EXPECT_EQ(running[1], (std::pair<std::uint64_t, bool>{160, true})) << "E at 3.2 s is frame 160";
    EXPECT_FALSE(running[2].second);
    EXPECT_GT(running[2].first, 260u);
}

}  // namespace
}  // namespace dh::test
