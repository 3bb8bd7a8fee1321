/*
 * Checks how a swinging door is set up, turned and stopped, by loading small JSON scenes and
 * stepping them frame by frame. A first step after loading builds the hinge and hangs the door
 * under it. After that a swing is a routine taken from the door and handed to a behaviour's
 * `start`, which turns the hinge a little per frame until it is close to `EndRot` or `StartRot`.
 * The tests read the hinge's rotation together with `Running`, `State` and `n`, which the swings
 * share. Typed tests run the common behaviour on both door kinds, and the last test follows the
 * collider through rays and a walking body.
 */
#include <algorithm>
#include <string>

#include "interaction/Door.h"
#include "interaction/Door_close_one.h"
#include "platform/physics/character_motor.h"
#include "platform/physics/physics.h"
#include "tests/interaction/interaction_fixture.h"

namespace dh::test {
namespace {

using interaction::Door;
using interaction::Door_close_one;

/// The scene name and the swing routine of each door kind.
template <class D>
struct Kind;
// The two kinds name their swing routine differently, so the typed tests go through `swing` here.
// A further door kind needs a specialisation of its own and an entry in `DoorKinds`.
template <>
struct Kind<Door> {
    static constexpr const char* name = "Door";
    static Routine swing(Door& d) { return d.Open(); }
};
template <>
struct Kind<Door_close_one> {
    static constexpr const char* name = "Door_close_one";
    static Routine swing(Door_close_one& d) { return d.Close_door_one(); }
};

// Bounds the loop that waits for a swing to end, so a door that keeps running fails an expectation
// instead of hanging the test run.
constexpr int kMaxFrames = 2000;

// The tolerance applies to x, y and z separately and not to the distance between the points, so a
// failure names the axis that is off.
void expect_near(Vec3 a, Vec3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// ---- set-up: where the hinge goes ----

struct HingeCase {
    const char* what;
    const char* side;
    float yaw;
    Vec3 scale;
    Vec3 edge;  // the hinge edge's midpoint in the door's own unit box
};

class DoorHinge : public InteractionTest, public ::testing::WithParamInterface<HingeCase> {};

TEST_P(DoorHinge, SitsOnTheDoorsVerticalEdgeAndTheDoorKeepsItsPose) {
    const HingeCase& c = GetParam();
    const Vec3 position{1, 1.05f, 2};
    load(scene_of(json::array({door_object("D", position, {0, c.yaw, 0}, c.scale, {{"HingeSide", c.side}})})));
    Door& door = tw.get<Door>("D");
    Placement& p = door.object().placement();
    // Worked out before the first step, while the door still has the pose from the scene. For
    // LeftWideX the edge (-0.5, 0, 0) is scaled by a width of 1 and moved to (1, 1.05, 2), which
    // puts the hinge at (0.5, 1.05, 2).
    const Vec3 expected = p.transform_point(c.edge);
    const Vec3 before_pos = p.position();
    const Quat before_rot = p.rotation();

    step();

    // An assertion rather than an expectation, because the lines below dereference the hinge.
    ASSERT_TRUE(door.hinge);
    EXPECT_EQ(door.hinge->name(), "hinge");
    EXPECT_EQ(door.hinge->parent(), nullptr);
    EXPECT_EQ(door.object().parent(), door.hinge.get());
    expect_near(door.hinge->placement().position(), expected);
    expect_near(p.position(), before_pos);
    // Rotations are compared by the angle between them, in degrees, since a quaternion and its
    // negation stand for the same turn but differ in their components.
    EXPECT_LT(interaction::turn_between(p.rotation(), before_rot), 1e-3);
    expect_near(p.lossy_scale(), c.scale);
}

// The larger of the x and z scales decides which way the door is wide, and a tie counts as z. Left
// is then the -x edge of a door wide in x, but the +z edge of one wide in z. The turned rows show
// that the edge is chosen in the door's own space: its yaw moves the hinge but does not change the
// choice.
INSTANTIATE_TEST_SUITE_P(
    Table, DoorHinge,
    ::testing::Values(HingeCase{"LeftWideX", "Left", 0, {1, 2.1f, 0.05f}, {-0.5f, 0, 0}},
                      HingeCase{"RightWideX", "Right", 0, {1, 2.1f, 0.05f}, {0.5f, 0, 0}},
                      HingeCase{"LeftWideZ", "Left", 0, {0.05f, 2.1f, 1.2f}, {0, 0, 0.5f}},
                      HingeCase{"RightWideZ", "Right", 0, {0.05f, 2.1f, 1.2f}, {0, 0, -0.5f}},
                      HingeCase{"EqualExtentsCountAsWideZ", "Left", 0, {0.8f, 2, 0.8f}, {0, 0, 0.5f}},
                      HingeCase{"LeftWideXTurned90", "Left", 90, {1, 2.1f, 0.05f}, {-0.5f, 0, 0}},
                      HingeCase{"RightWideXTurned200", "Right", 200, {0.9f, 2, 0.04f}, {0.5f, 0, 0}},
                      HingeCase{"RightWideZTurned30", "Right", 30, {0.05f, 2.1f, 1.2f}, {0, 0, -0.5f}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(InteractionTest, HingeTakesTheStartAngleAndTheDoorsTiltAndTurnsTheDoorWithIt) {
    load(scene_of(json::array({door_object("Start", {0, 1, 0}, {0, 0, 0}, {1, 2, 0.05f}, {{"StartAngle", 30}}),
                               door_object("Tilted", {5, 1, 0}, {10, 0, 5}, {1, 2, 0.05f})})));
    Door& start = tw.get<Door>("Start");
    Door& tilted = tw.get<Door>("Tilted");
    const Quat tilt = tilted.object().placement().rotation();
    step();

    // Angles from the scene are applied with the opposite sign, so a `StartAngle` of 30 is a yaw
    // of -30, which reads back as 330.
    expect_near(start.hinge->placement().local_euler_angles(), {0, 330, 0}, 1e-3f);
    EXPECT_LT(turn_to(start, from_euler({0, -30, 0})), 1e-3);
    // The door hangs from the turned hinge: its own rotation is the hinge's times what it had.
    EXPECT_LT(interaction::turn_between(start.object().placement().rotation(), from_euler({0, -30, 0})), 1e-3);
    EXPECT_LT(turn_to(start, start.StartRot), 1e-3);
    // The end rotation is not measured from the start angle. With the default end it stays at -90,
    // so this door has 60 degrees left to swing and not 90.
    EXPECT_LT(interaction::turn_between(start.EndRot, from_euler({0, -90, 0})), 1e-3);

    // Local x and z angles go to the hinge as well, so the door is tilted by them twice.
    expect_near(tilted.hinge->placement().local_euler_angles(), {10, 0, 5}, 1e-3f);
    EXPECT_LT(interaction::turn_between(tilted.object().placement().rotation(), tilt * tilt), 1e-3);
}

// ---- the swing, for both door kinds ----

template <class D>
class DoorSwing : public InteractionTest {
protected:
    // Steps once before returning, so the hinge and both goal rotations exist when a test starts a
    // swing. The fields are merged into the door's description by the fixture's helper and the
    // kind's name selects the component.
    D& load_door(json fields = json::object(), Vec3 rotation = {0, 0, 0}) {
        load(scene_of(json::array({door_object("D", {0, 1, 0}, rotation, {1, 2, 0.05f}, std::move(fields), Kind<D>::name)})));
        D& d = this->tw.template get<D>("D");
        step();
        return d;
    }
    void swing(D& d) { d.start(Kind<D>::swing(d)); }
};

using DoorKinds = ::testing::Types<Door, Door_close_one>;
TYPED_TEST_SUITE(DoorSwing, DoorKinds);

// In a typed test the fixture is a dependent base class, so its members have to be reached through
// `this->`.
TYPED_TEST(DoorSwing, DefaultDoorOpensAboutItsLeftEdgeThenClosesThenOpensWithoutLimit) {
    TypeParam& d = this->load_door();
    Placement& p = d.object().placement();
    const Vec3 free_edge_closed = p.transform_point({0.5f, 0, 0});
    expect_near(free_edge_closed, {0.5f, 1, 0});

    // Three swings make open, close and open again, which shows that the direction alternates and
    // that a door without a limit keeps moving.
    for (int swing = 0; swing < 3; ++swing) {
        const bool opening = swing % 2 == 0;
        const Quat target = opening ? d.EndRot : d.StartRot;
        this->swing(d);
        EXPECT_TRUE(d.Running);
        EXPECT_EQ(d.State, opening ? 0 : 1);
        // Read after `start` has already run the first step, so the expected gap is 90 x 0.94 =
        // 84.6 degrees and not the full 90.
        double remaining = this->turn_to(d, target);
        // The first step runs at once: about 6 % of the turn (a little less, as the
        // interpolation is linear over a wide angle).
        EXPECT_NEAR(remaining, 90 * (1 - 0.06), 1) << "the first step runs when the swing starts";
        int frames = 0;
        // With 6 % of the gap removed per frame, 90 degrees shrink to 0.01 after about ln(9000) /
        // 0.0619 = 147 frames, which is why the count below is expected between 100 and 200.
        while (d.Running && frames < kMaxFrames) {
            this->step();
            ++frames;
            const double now = this->turn_to(d, target);
            // The ratio is checked only while the swing is still running, because the frame in
            // which the routine ends need not turn the hinge any further.
            if (d.Running) {
                // Each step removes frame time x Speed of what is left.
                EXPECT_NEAR(now / remaining, 0.94, 0.01) << "swing " << swing << " frame " << frames;
            }
            remaining = now;
        }
        EXPECT_FALSE(d.Running);
        EXPECT_GT(frames, 100);
        EXPECT_LT(frames, 200);
        // Ends within the tolerance, without a snap onto the target.
        EXPECT_LE(remaining, 0.01);
        // The step before the last one leaves more than 0.01 degrees, so the last leaves more than
        // about 0.0094. A value near zero would mean that the hinge had been set onto its goal.
        EXPECT_GT(remaining, 0.005);
        // Without a limit on the swings the counter stays at 0, however many of them complete.
        EXPECT_EQ(d.n, 0);
        if (opening) {
            // A -90 degree yaw about the left edge: the free edge swings round to +z.
            EXPECT_NEAR(d.hinge->placement().euler_angles().y, 270, 0.02);
            // The hinge stands at (-0.5, 1, 0) and the free edge is 1 away along +x. A yaw of -90
            // carries that offset to +z, giving (-0.5, 1, 1).
            expect_near(p.transform_point({0.5f, 0, 0}), {-0.5f, 1, 1}, 1e-3f);
        } else {
            expect_near(p.transform_point({0.5f, 0, 0}), free_edge_closed, 1e-3f);
        }
    }
}

// A request made while the hinge is on its way does not reverse it. Both routines work on the same
// hinge, so a frame leaves about 0.94 x 0.94 = 0.88 of the gap instead of 0.94.
TYPED_TEST(DoorSwing, SecondSwingDuringTheFirstKeepsTheDirectionAndBothCount) {
    TypeParam& alone = this->load_door();
    this->swing(alone);
    const int single = this->run_until_still(alone);
    // Asked twice in a row, and again half-way through the swing.
    for (int gap : {0, 10}) {
        SCOPED_TRACE("second swing after " + std::to_string(gap) + " frames");
        // The limit of 10 is far from being reached. It is set because `n` counts completed swings
        // only when there is a limit, and the test needs that count.
        TypeParam& d = this->load_door({{"TimesMoveable", 10}});
        this->swing(d);
        this->step(gap);
        const double before = this->turn_to(d, d.EndRot);
        this->swing(d);
        EXPECT_EQ(d.State, 0);
        EXPECT_LT(this->turn_to(d, d.EndRot), before) << "the second routine pushes the same way";
        // The gap is added so that both counts run from the start of the first swing. Otherwise
        // the later request would look quicker than it is.
        const int frames = gap + this->run_until_still(d);
        EXPECT_LT(frames, single) << "two routines close the gap sooner";
        EXPECT_LE(this->turn_to(d, d.EndRot), 0.01);
        // One more frame lets the second routine finish as well, so that both completions are in
        // `n` when it is read.
        this->step();
        EXPECT_EQ(d.n, 2);
        EXPECT_FALSE(d.Running);
    }
}

TEST_F(InteractionTest, HingeIsBuiltOnceWhateverTheDoorGoesThrough) {
    load(scene_of(json::array({door_object("D", {0, 1, 0}, {0, 0, 0}, {1, 2, 0.05f})})));
    Door& d = tw.get<Door>("D");
    step();
    // The address is kept to prove identity: a hinge that was rebuilt in the same place would pass
    // a check of position alone.
    SceneObject* pivot = d.hinge.get();
    d.object().set_active(false);
    step();
    d.object().set_active(true);
    // Switching the hinge off takes the door below it along, so the door goes through a second off
    // and on, this time by way of its parent.
    pivot->set_active(false);
    pivot->set_active(true);
    step(3);
    int hinges = 0;
    // The hinge has no parent, so a duplicate would show up among the scene's roots.
    for (const auto& root : tw->scene().roots()) hinges += root->name() == "hinge" ? 1 : 0;
    EXPECT_EQ(hinges, 1);
    EXPECT_EQ(d.hinge.get(), pivot);
    EXPECT_EQ(d.object().parent(), pivot);
}

// A limit of 0 means no limit. Otherwise the door moves for that many completed swings, after
// which a request ends at once and leaves both the rotation and `State` as they were.
TEST_F(InteractionTest, TimesMoveableLimitsCompletedSwings) {
    struct Case {
        int limit;
        int swings_that_move;
    };
    for (Case c : {Case{0, 4}, Case{1, 1}, Case{2, 2}}) {
        SCOPED_TRACE("TimesMoveable " + std::to_string(c.limit));
        load(scene_of(json::array({door_object("D", {0, 1, 0}, {0, 0, 0}, {1, 2, 0.05f}, {{"TimesMoveable", c.limit}})})));
        Door& d = tw.get<Door>("D");
        step();
        for (int i = 0; i < 4; ++i) {
            const Quat before = d.hinge->placement().rotation();
            const int state = d.State;
            d.start(d.Open());
            const bool moves = i < c.swings_that_move;
            EXPECT_EQ(d.Running, moves) << "swing " << i;
            run_until_still(d);
            if (moves) {
                EXPECT_GT(interaction::turn_between(before, d.hinge->placement().rotation()), 89);
            } else {
                EXPECT_EQ(d.State, state);
                EXPECT_LT(interaction::turn_between(before, d.hinge->placement().rotation()), 1e-6);
            }
            // The counter stops at the limit: with a limit of 2 it reads 1, 2, 2, 2 over the four
            // requests, and with no limit it stays at 0.
            EXPECT_EQ(d.n, c.limit == 0 ? 0 : std::min(i + 1, c.limit));
        }
    }
}

// The hinge already stands at its goal, so the routine ends within `start`. It still counts as
// completed and still changes direction, so `State` goes 1, 0, 1 while nothing turns.
TEST_F(InteractionTest, EqualStartAndEndAnglesCountASwingAndNeverMove) {
    load(scene_of(json::array({door_object("D", {0, 1, 0}, {0, 0, 0}, {1, 2, 0.05f},
                                           {{"StartAngle", 40}, {"EndAngle", 40}, {"TimesMoveable", 5}})})));
    Door& d = tw.get<Door>("D");
    step();
    const Quat rest = d.hinge->placement().rotation();
    for (int i = 1; i <= 3; ++i) {
        d.start(d.Open());
        EXPECT_FALSE(d.Running);
        EXPECT_EQ(d.n, i);
        EXPECT_EQ(d.State, i % 2);
        step();
        EXPECT_LT(interaction::turn_between(rest, d.hinge->placement().rotation()), 1e-6);
    }
}

TEST_F(InteractionTest, HingeHoldsWhileTimeStandsStillAndTheSwingWaits) {
    load(scene_of(json::array({door_object("D", {0, 1, 0}, {0, 0, 0}, {1, 2, 0.05f})})));
    Door& d = tw.get<Door>("D");
    step();
    d.start(d.Open());
    step(5);
    tw->time().set_scale(0);
    // Compared exactly after 50 frames: with a time scale of 0 a step turns the hinge by nothing,
    // and the routine must neither drift nor give up while it waits.
    const Quat held = d.hinge->placement().rotation();
    step(50);
    EXPECT_TRUE(d.Running);
    EXPECT_EQ(d.hinge->placement().rotation(), held);
    tw->time().set_scale(1);
    run_until_still(d);
    EXPECT_LE(turn_to(d, d.EndRot), 0.01);
}

TEST_F(InteractionTest, TwoDoorsSwingAtOnceEachToItsOwnRotation) {
    load(scene_of(json::array({door_object("A", {0, 1, 0}, {0, 0, 0}, {1, 2, 0.05f}),
                               door_object("B", {4, 1, 0}, {0, 90, 0}, {1, 2, 0.05f},
                                           {{"HingeSide", "Right"}, {"EndAngle", -100}})})));
    Door& a = tw.get<Door>("A");
    Door& b = tw.get<Door>("B");
    step();
    // Both run on A's behaviour, as a trigger runs the swings it starts.
    a.start(a.Open());
    a.start(b.Open());
    EXPECT_TRUE(a.Running);
    EXPECT_TRUE(b.Running);
    run_until_still(a);
    run_until_still(b);
    EXPECT_LE(turn_to(a, from_euler({0, -90, 0})), 0.01);
    // The goal is the hinge's own yaw, +100 from an `EndAngle` of -100. The door's yaw of 90 is
    // not part of it, because the hinge takes over the door's x and z angles but not its yaw.
    EXPECT_LE(turn_to(b, from_euler({0, 100, 0})), 0.01);
    // B's free edge (its local -x) went round its right edge by +100 degrees of yaw.
    expect_near(b.hinge->placement().position(), {4, 1, -0.5f}, 1e-4f);
}

TEST_F(InteractionTest, SwingOfMoreThanHalfATurnStillGoesBackOnTheNextOpen) {
    // The hinge settles on the negated quaternion of EndRot here; the next swing must still see
    // that it stands at the end and go back.
    load(scene_of(json::array({door_object("D", {0, 1, 0}, {0, 0, 0}, {1, 2, 0.05f}, {{"EndAngle", 270}})})));
    // A yaw of -270 has the quaternion w = cos(135°) = -0.707, while the shorter way round from
    // the start arrives at +0.707. Comparing components would call these different, so arrival has
    // to be judged by angle.
    Door& d = tw.get<Door>("D");
    step();
    d.start(d.Open());
    run_until_still(d);
    EXPECT_LE(turn_to(d, d.EndRot), 0.01);
    d.start(d.Open());
    EXPECT_TRUE(d.Running);
    EXPECT_EQ(d.State, 1);
    run_until_still(d);
    EXPECT_LE(turn_to(d, d.StartRot), 0.01);
}

TEST_F(InteractionTest, DoorDestroyedMidSwingEndsTheRoutineItsCallerOwns) {
    load(scene_of(json::array({door_object("A", {0, 1, 0}, {0, 0, 0}, {1, 2, 0.05f}),
                               door_object("B", {4, 1, 0}, {0, 0, 0}, {1, 2, 0.05f})})));
    Door& a = tw.get<Door>("A");
    Door& b = tw.get<Door>("B");
    step();
    b.start(a.Open());  // B's behaviour owns the swing of A
    step(3);
    // Counted while the swing is in progress, so the expected drop of exactly one is that routine
    // ending and nothing else.
    const std::size_t routines = tw->scheduler().live_routines();
    // Destroying the hinge takes door A below it along. The reference `a` must not be used after
    // this.
    tw->destroy(*a.hinge);
    step(3);
    EXPECT_EQ(tw->scheduler().live_routines(), routines - 1);
    // The message names B because B's behaviour runs the routine, although the missing door is A.
    EXPECT_TRUE(tw.logged("missing reference in Door.routine on \"hinge/B\": door"));
    EXPECT_FALSE(b.Running) << "the other door is untouched";
}

// No step comes between loading and the request, so the hinge has not been built yet. The routine
// must end at once, without leaving anything in the scheduler.
TEST_F(InteractionTest, SwingBeforeTheSetUpEndsWithoutEffect) {
    load(scene_of(json::array({door_object("D", {0, 1, 0}, {0, 0, 0}, {1, 2, 0.05f})})));
    Door& d = tw.get<Door>("D");
    d.start(d.Open());
    EXPECT_FALSE(d.Running);
    EXPECT_EQ(tw->scheduler().live_routines(), 0u);
    EXPECT_TRUE(tw.logged("missing reference in Door.routine on \"D\": hinge")) << "logged once in development";
}

// ---- the collider turns with the door ----

TEST_F(InteractionTest, ColliderTurnsWithTheDoorForRaysAndBodies) {
    // A doorway in a wall along x: the door fills the gap between x = -0.5 and 0.5.
    json objects = json::array(
        {floor_object(), box_object("WallL", {-3, 1.5f, 0}, {5, 3, 0.1f}), box_object("WallR", {3, 1.5f, 0}, {5, 3, 0.1f}),
         door_object("D", {0, 1.05f, 0}, {0, 0, 0}, {1, 2.1f, 0.05f}),
         {{"name", "Player"},
          {"position", vec({0, 0, -2})},
          {"components", json::array({{{"type", "CharacterBody"}, {"height", 1.8}, {"radius", 0.3}, {"center", vec({0, 0.9f, 0})}},
                                      {{"type", "CharacterMotor"}}})}}});
    load(scene_of(objects));
    Door& d = tw.get<Door>("D");
    auto& motor = tw.get<CharacterMotor>("Player");
    step();
    Physics& physics = dh::physics(tw.world());
    // Runs parallel to the wall, half a metre behind it, so it meets the door only when that
    // stands open.
    auto across = [&] { return physics.raycast(Vec3{-3, 1, 0.5f}, Vec3{1, 0, 0}, 6); };
    // Runs through the doorway at x = 0.4, inside the gap but clear of the player, who has a
    // radius of 0.3 and walks along x = 0.
    auto through = [&] { return physics.raycast(Vec3{0.4f, 1, -3}, Vec3{0, 0, 1}, 6); };
    ASSERT_TRUE(through());
    EXPECT_EQ(through()->object.get(), &d.object());
    EXPECT_FALSE(across());

    // Closed, the door stops the walk.
    on_input([&](Input&, std::uint64_t) { motor.input_move = {0, 0, 1}; });
    step(100);
    // The door's near face is at z = -0.025 and the player's radius is 0.3, so the body is held at
    // about z = -0.33.
    EXPECT_LT(tw.object("Player").placement().position().z, -0.2f);

    d.start(d.Open());
    run_until_still(d);
    step();  // the next fixed step carries the collider to the door's new pose
    ASSERT_TRUE(across());
    EXPECT_EQ(across()->object.get(), &d.object());
    // The open door reaches back from the hinge at x = -0.5 and is 0.05 thick, so a ray coming
    // from -x meets its face at -0.525.
    EXPECT_NEAR(across()->point.x, -0.525f, 1e-3f);
    EXPECT_FALSE(through());
    step(150);
    EXPECT_GT(tw.object("Player").placement().position().z, 2.0f);
}

}  // namespace
}  // namespace dh::test
