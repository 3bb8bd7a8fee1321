/*
 * Checks how delayed calls and coroutine routines are run, stopped and cleaned up by the world's
 * scheduler. The shared fixture loads one object "T" carrying a Timed behaviour, whose calls and
 * routine steps append to vectors that the tests compare after stepping frames of 0.02 s. A
 * routine runs up to its first wait inside start(), so its first entry is there before any frame
 * is stepped. Calls and routines belong to the behaviour that started them and end with it, and
 * live_routines() shows whether any are left over.
 */
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "tests/support/recorder.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

/// Records the game time of each call and routine step.
struct Timed : Behaviour {
    std::vector<double> calls;
    std::vector<std::string> steps;
    bool local_destroyed = false;
    // No test data sets this, so using it in breaks_midway raises the missing-reference error. Its
    // registration under fields gives it a name to report.
    Ref<SceneObject> missing;

    void tick() { calls.push_back(time().time()); }
    void tock() { steps.push_back("tock@" + std::to_string(time().frame())); }

    // Sets a bool when destroyed. As a local of a routine that never returns, it is destroyed only
    // with the coroutine frame, so it reveals when the scheduler frees that frame. The bool must
    // outlive the routine.
    struct Flag {
        bool* out;
        ~Flag() { *out = true; }
    };
    Routine waits_seconds(double s) {
        steps.push_back("start");
        co_await wait_seconds(s);
        steps.push_back("after@" + std::to_string(time().frame()));
    }
    // Records n steps but waits n times: after the last entry the routine stays live for one more
    // frame before it returns.
    Routine per_frame(int n) {
        for (int i = 0; i < n; ++i) {
            steps.push_back("frame@" + std::to_string(time().frame()));
            co_await next_frame();
        }
    }
    Routine end_of_frame_once() {
        co_await end_of_frame();
        steps.push_back("end@" + std::to_string(time().frame()));
    }
    Routine forever() {
        Flag f{&local_destroyed};
        for (;;) co_await next_frame();
    }
    Routine breaks_midway() {
        steps.push_back("before");
        co_await next_frame();
        missing->set_name("x");
        steps.push_back("after");
    }
    static constexpr auto fields = std::tuple{field("missing", &Timed::missing)};
    static constexpr auto operations = std::tuple{operation("tick", &Timed::tick), operation("tock", &Timed::tock)};
};

class Scheduling : public ::testing::Test {
protected:
    void SetUp() override {
        register_test_kinds();
        ComponentRegistry::instance().add<Timed>("Timed");
        tw.load(R"({"objects": [{"name": "T", "components": [{"type": "Timed"}]}]})");
        tw.step();  // first frame done; clock 0.02
    }
    // Looks the behaviour up again on each use, so it must not be called once "T" has been
    // destroyed or its scene replaced.
    Timed& t() { return tw.get<Timed>("T"); }
    TestWorld tw;
};

TEST_F(Scheduling, DelayedCallRunsOnTheFrameItsGameTimeIsReached) {
    t().invoke("tick", 1.0);  // due at 1.02 s
    // The clock stands at 0.02 s after SetUp; 49 frames bring it to 1.00 s, one frame short of the
    // due time.
    tw.step(49);
    EXPECT_TRUE(t().calls.empty());
    tw.step();
    ASSERT_EQ(t().calls.size(), 1u);
    EXPECT_DOUBLE_EQ(t().calls[0], 1.02);
    tw.step(100);
    EXPECT_EQ(t().calls.size(), 1u);
}

TEST_F(Scheduling, RepeatingCallKeepsItsPeriodExactly) {
    t().invoke_repeating("tick", 1.0, 3.0);
    tw.run_for(10);
    // The first call comes at 0.02 + 1.0 s and the rest 3 s apart. The run ends at 10.02 s, so the
    // call due on that very frame is included.
    EXPECT_EQ(t().calls, (std::vector<double>{1.02, 4.02, 7.02, 10.02}));
}

TEST_F(Scheduling, ByMemberPointerAndByNameAreTheSameCall) {
    t().invoke<&Timed::tick>(0.5);
    t().invoke("tick", 0.5);
    tw.run_for(0.5);
    EXPECT_EQ(t().calls.size(), 2u);
}

TEST_F(Scheduling, ZeroDelayRunsNextFrameNotThisOne) {
    t().invoke("tock", 0);
    const auto frame = tw->time().frame();
    tw.step();
    EXPECT_EQ(t().steps, (std::vector<std::string>{"tock@" + std::to_string(frame + 1)}));
}

TEST_F(Scheduling, EverythingStandsStillAtTimeScaleZero) {
    t().invoke_repeating("tick", 0.1, 0.1);
    t().start(t().waits_seconds(0.2));
    tw->time().set_scale(0);
    // The 500 frames still pass, but game time does not, so neither the call due at 0.12 s nor the
    // wait ending at 0.22 s comes due.
    tw.step(500);
    EXPECT_TRUE(t().calls.empty());
    EXPECT_EQ(t().steps, (std::vector<std::string>{"start"}));
    tw->time().set_scale(1);
    tw.run_for(0.2);
    // The remaining 0.2 s reaches 0.22 s: calls at 0.12 and 0.22 s, and the routine's "start" is
    // followed by its "after" entry.
    EXPECT_EQ(t().calls.size(), 2u);
    EXPECT_EQ(t().steps.size(), 2u);
}

TEST_F(Scheduling, UnknownOperationNameIsALoggedErrorNotACrash) {
    t().invoke("Restaure", 1);
    t().invoke_repeating("nope", 1, 1);
    tw.run_for(3);
    EXPECT_TRUE(tw.logged("Timed on \"T\" has no operation \"Restaure\" (operations: tick, tock); nothing scheduled"));
    // The bad names are rejected when scheduling, so nothing is left pending to fail later.
    EXPECT_EQ(tw->scheduler().pending_calls(), 0u);
}

TEST_F(Scheduling, CallsAndRoutinesSurviveTheObjectBeingSwitchedOff) {
    t().invoke("tick", 0.5);
    t().start(t().per_frame(3));
    tw.object("T").set_active(false);
    tw.run_for(1);
    EXPECT_EQ(t().calls.size(), 1u);
    // One entry is made inside start() and two on the following frames, although the object is
    // inactive throughout.
    EXPECT_EQ(t().steps.size(), 3u);
}

TEST_F(Scheduling, DestroyingTheObjectEndsItsCallsAndRoutines) {
    t().invoke_repeating("tick", 0.1, 0.1);
    t().start(t().forever());
    EXPECT_EQ(tw->scheduler().live_routines(), 1u);
    tw->destroy(tw.object("T"));
    tw.step();
    EXPECT_EQ(tw->scheduler().live_routines(), 0u);
    tw.run_for(1);  // the dead owner's repeating call is dropped, not run
}

TEST_F(Scheduling, RoutineLocalsAreDestroyedWithTheirOwner) {
    bool destroyed = false;
    struct Probe : Behaviour {
        Routine run(bool* flag) {
            Timed::Flag f{flag};
            for (;;) co_await next_frame();
        }
    };
    ComponentRegistry::instance().add<Probe>("Probe");
    auto& p = tw.object("T").add<Probe>();
    p.start(p.run(&destroyed));
    tw.step(3);
    EXPECT_FALSE(destroyed);
    // Loading another scene removes "T" and its Probe, so this covers the owner going away through
    // a scene change rather than through destroy(). The flag is a local of the test because the
    // behaviour no longer exists when it is read.
    tw.load(R"({"objects": []})", "empty");
    EXPECT_TRUE(destroyed);
}

TEST_F(Scheduling, RoutineWaitsResumeAtTheirPlaceInTheFrame) {
    // With f as the current frame, per_frame resumes on f+1 and finishes on f+2. The end-of-frame
    // wait resumes on f+1 after the ordinary next-frame step, and 0.04 s is two frames, giving
    // f+2.
    const auto f = tw->time().frame();
    t().start(t().per_frame(2));
    t().start(t().end_of_frame_once());
    t().start(t().waits_seconds(0.04));
    EXPECT_EQ(t().steps, (std::vector<std::string>{"frame@" + std::to_string(f), "start"}));
    tw.step(2);
    EXPECT_EQ(t().steps, (std::vector<std::string>{"frame@" + std::to_string(f), "start",
                                                   "frame@" + std::to_string(f + 1), "end@" + std::to_string(f + 1),
                                                   "after@" + std::to_string(f + 2)}));
}

TEST_F(Scheduling, MissingReferenceEndsARoutineAfterTheStepsBeforeIt) {
    t().start(t().breaks_midway());
    tw.step(3);
    EXPECT_EQ(t().steps, (std::vector<std::string>{"before"}));
    EXPECT_EQ(tw->scheduler().live_routines(), 0u);
    EXPECT_TRUE(tw.logged("missing reference in Timed.routine on \"T\": missing"));
}

TEST_F(Scheduling, RoutineThatStopsItselfEndsAtItsNextWait) {
    struct SelfStopper : Behaviour {
        RoutineId me;
        int steps = 0;
        Routine run() {
            for (;;) {
                ++steps;
                // A stop from inside the running step does not cut it short: the body continues to
                // the co_await and is never resumed from there. By the third step start() has long
                // returned, so the id is set.
                if (steps == 3) stop(me);
                co_await next_frame();
            }
        }
    };
    ComponentRegistry::instance().add<SelfStopper>("SelfStopper");
    auto& b = tw.object("T").add<SelfStopper>();
    b.me = b.start(b.run());
    tw.step(10);
    EXPECT_EQ(b.steps, 3);
    EXPECT_FALSE(tw->scheduler().running(b.me));
    EXPECT_EQ(tw->scheduler().live_routines(), 0u);
}

TEST_F(Scheduling, ARoutineStoppedWhileAnotherRunsInsideItsStepEndsAtItsWait) {
    // The outer routine starts an inner one, which runs to its first wait inside the outer's
    // step; then the outer is stopped, by itself or by the inner routine, while it still runs.
    struct Nester : Behaviour {
        bool inner_stops_outer = false;
        RoutineId outer_id;
        std::vector<std::string> steps;
        Routine inner() {
            steps.push_back("inner");
            if (inner_stops_outer) stop(outer_id);
            co_await next_frame();
            steps.push_back("inner again");
        }
        Routine outer() {
            // This wait lets start() return and the test store outer_id before either routine uses
            // it to stop the outer one.
            co_await next_frame();
            start(inner());
            if (!inner_stops_outer) stop(outer_id);
            steps.push_back("outer to its wait");
            co_await next_frame();
            steps.push_back("outer resumed");
        }
    };
    ComponentRegistry::instance().add<Nester>("Nester");
    for (bool inner_stops_outer : {false, true}) {
        SCOPED_TRACE(inner_stops_outer ? "stopped by the inner routine" : "stopped by itself");
        auto& b = tw.object("T").add<Nester>();
        b.inner_stops_outer = inner_stops_outer;
        b.outer_id = b.start(b.outer());
        tw.step(3);
        // Frame 1 resumes the outer routine, which runs the inner one to its wait and then carries
        // on to its own. Frame 2 resumes only the inner routine, whichever of the two made the
        // stop.
        EXPECT_EQ(b.steps, (std::vector<std::string>{"inner", "outer to its wait", "inner again"}));
        EXPECT_FALSE(tw->scheduler().running(b.outer_id));
        EXPECT_EQ(tw->scheduler().live_routines(), 0u);
    }
}

TEST_F(Scheduling, AnErrorInARoutineStartedInsideAnotherEndsOnlyThatOne) {
    struct Thrower : Behaviour {
        std::vector<std::string> steps;
        Routine fails() {
            steps.push_back("fails");
            throw std::runtime_error("the inner routine broke");
            // Never reached, but required: without a coroutine keyword in the body, fails() would
            // be an ordinary function and its exception would escape into outer() before start()
            // was called.
            co_return;
        }
        Routine outer() {
            start(fails());
            steps.push_back("outer goes on");
            co_await next_frame();
            steps.push_back("outer resumed");
        }
    };
    ComponentRegistry::instance().add<Thrower>("Thrower");
    auto& b = tw.object("T").add<Thrower>();
    b.start(b.outer());
    tw.step(2);
    EXPECT_EQ(b.steps, (std::vector<std::string>{"fails", "outer goes on", "outer resumed"}));
    EXPECT_TRUE(tw.logged("error in Thrower.routine on \"T\": the inner routine broke"));
    EXPECT_EQ(tw->scheduler().live_routines(), 0u);
}

TEST_F(Scheduling, RoutineStoppedByItsIdDoesNotResume) {
    RoutineId id = t().start(t().per_frame(10));
    tw.step(2);
    t().stop(id);
    tw.step(5);
    // One step inside start() and one on each of the two frames before the stop; the five later
    // frames add none.
    EXPECT_EQ(t().steps.size(), 3u);
    EXPECT_FALSE(tw->scheduler().running(id));
}

TEST_F(Scheduling, StoppingOneOfSeveralRoutinesLeavesTheOthersToTheirOwner) {
    // Two behaviours' routines started in turns, so their scheduler slots interleave; one of the
    // first behaviour's is stopped (its first, middle or latest), then its object is destroyed.
    struct Tally {
        std::array<int, 3> steps{};
        // Each routine's Flag writes here while its frame is being destroyed, which can be after
        // the owner is gone, so the storage belongs to the test.
        std::array<bool, 3> ended{};  // outlive the behaviour
    };
    struct Counter : Behaviour {
        Tally* tally = nullptr;
        Routine run(int i) {
            Timed::Flag f{&tally->ended[i]};
            for (;;) {
                ++tally->steps[i];
                co_await next_frame();
            }
        }
    };
    ComponentRegistry::instance().add<Counter>("Counter");
    for (int stopped : {0, 1, 2}) {
        SCOPED_TRACE("stopped routine " + std::to_string(stopped));
        Tally ta, tb;
        auto& a = tw->create_object("A").add<Counter>();
        auto& b = tw->create_object("B").add<Counter>();
        // Must be set before any start(), because run() dereferences the tally in its first step.
        a.tally = &ta;
        b.tally = &tb;
        std::array<RoutineId, 3> ids;
        for (int i = 0; i < 3; ++i) {
            // Starting in turns gives the order a0, b0, a1, b1, a2, b2, so stopping one of a's
            // routines always leaves neighbours that belong to b.
            ids[i] = a.start(a.run(i));
            b.start(b.run(i));
        }
        a.stop(ids[stopped]);
        tw.step(2);
        for (int i = 0; i < 3; ++i) {
            // The stopped routine counted only its step inside start(); the others add one for
            // each of the two frames, making 3.
            EXPECT_EQ(ta.steps[i], i == stopped ? 1 : 3);
            EXPECT_EQ(ta.ended[i], i == stopped);
            EXPECT_EQ(tb.steps[i], 3);
        }
        // Two of a's routines and three of b's remain.
        EXPECT_EQ(tw->scheduler().live_routines(), 5u);

        tw->destroy(a.object());
        tw.step();
        EXPECT_EQ(ta.ended, (std::array<bool, 3>{true, true, true}));
        // Cleaning up after a must not touch b's routines, even though their slots lie between
        // a's.
        EXPECT_EQ(tb.ended, (std::array<bool, 3>{}));
        EXPECT_EQ(tw->scheduler().live_routines(), 3u);
        b.start(b.run(0));  // takes a freed slot and joins b's own: two routines count into steps[0]
        tw.step();
        // The frame that removed A raised b's counts from 3 to 4. The extra routine adds 1 inside
        // start(), and this frame adds 2 to steps[0] and 1 to the others: 4 + 1 + 2 = 7 and 4 + 1
        // = 5.
        EXPECT_EQ(tb.steps, (std::array<int, 3>{7, 5, 5}));

        tw->destroy(b.object());
        tw.step();
        EXPECT_EQ(tb.ended, (std::array<bool, 3>{true, true, true}));
        // Zero shows that the routine started late, in a reused slot, was also ended with its
        // owner. It also gives the next pass of the loop a clean count.
        EXPECT_EQ(tw->scheduler().live_routines(), 0u);
    }
}

}  // namespace
}  // namespace dh::test
