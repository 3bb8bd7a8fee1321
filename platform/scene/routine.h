#pragma once
// Timed routines: member-function coroutines of a behaviour that wait for the next frame, for
// seconds of game time, or for the end of the frame. Start one with Behaviour::start(); it runs
// at once up to its first wait. The behaviour owns it: destroying the behaviour's object or
// unloading its scene destroys the routine and its locals.
//
//   Routine Open() { while (turning()) co_await end_of_frame(); }
//
// No capturing lambdas as routines and no reference parameters: they dangle across a wait.

#include <coroutine>
#include <cstdint>
#include <utility>

namespace dh {

class Scheduler;

/// Slot index and generation of a running routine.
struct RoutineId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    friend bool operator==(RoutineId, RoutineId) = default;
};

class Routine {
public:
    struct promise_type {
        // Kept to 8 bytes (the scheduler is the one resuming it): a small routine's frame then
        // takes no more memory than a bare coroutine's.
        static constexpr std::uint32_t kStopped = 1u << 31;   // stopped while running: ends once it suspends
        static constexpr std::uint32_t kReturned = 1u << 30;  // returned or threw: at its final suspend
        static constexpr std::uint32_t kEnded = kStopped | kReturned;
        static constexpr std::uint32_t kIdle = ~0u;           // wait_slot: in no next-frame list
        static constexpr std::uint32_t kRunning = ~0u - 1;    // wait_slot: being resumed

        std::uint32_t slot = 0;          // the scheduler's slot index, with the kEnded bits
        std::uint32_t wait_slot = kIdle;  // place in a next-frame list and the list's parity, or kIdle/kRunning

        std::uint32_t index() const { return slot & ~kEnded; }
        bool running() const { return wait_slot == kRunning; }

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() { slot |= kReturned; }
        void unhandled_exception();  // kept by the scheduler until the step returns
        // A routine awaits only the scheduler's waits: each marks that the routine has suspended.
        template <class W>
            requires W::routine_wait
        W await_transform(W w) const noexcept {
            return w;
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~Routine() {
        if (h_) h_.destroy();
    }
    /// Hands the coroutine over to the scheduler.
    Handle release() { return std::exchange(h_, {}); }

private:
    explicit Routine(Handle h) : h_(h) {}
    Handle h_;
};

/// The wait kinds a routine can await.
struct WaitNextFrame {
    static constexpr bool routine_wait = true;
    bool await_ready() const noexcept { return false; }
    inline void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
struct WaitSeconds {
    static constexpr bool routine_wait = true;
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
struct WaitEndOfFrame {
    static constexpr bool routine_wait = true;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

/// Resumes in the routine step of the next frame.
inline WaitNextFrame next_frame() { return {}; }
/// Resumes in the routine step of the first frame whose game clock has advanced by `s` seconds.
inline WaitSeconds wait_seconds(double s) { return {s}; }
/// Resumes after this frame's rendering and GUI pass.
inline WaitEndOfFrame end_of_frame() { return {}; }

}  // namespace dh

#include "platform/scene/scheduler.h"  // the inline next-frame wait
