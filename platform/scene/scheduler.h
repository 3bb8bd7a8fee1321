#pragma once
// The one scheduler for timed work: delayed calls and repeating calls of a component's own
// operations, and timed routines. Everything runs on game time; nothing scheduled in a frame
// runs in that same frame, so a delay of 0 means "next frame".

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/fields.h"
#include "platform/scene/handle.h"
#include "platform/scene/routine.h"
#include "platform/scene/time.h"

namespace dh {

class World;
class Behaviour;

class Scheduler {
public:
    explicit Scheduler(World& world);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    /// Runs `op` on `owner` after `delay` seconds of game time.
    void call_later(Component& owner, const OperationInfo& op, double delay) {
        push(calls_, Call{due_in(delay), next_seq(), owner.handle(), &op});
    }
    /// Runs `op` after `first` seconds, then every `period` seconds (period > 0).
    void call_repeating(Component& owner, const OperationInfo& op, double first, double period) {
        push(repeating_, Repeating{{due_in(first), next_seq(), owner.handle(), &op},
                                   std::max<std::int64_t>(1, Time::to_ns(period))});
    }
    /// Drops the pending calls of one component (all of them, or those of one operation).
    void cancel_calls(Component& owner, const OperationInfo* op = nullptr);

    /// Takes ownership of a routine for `owner` and runs it to its first wait.
    RoutineId start(Behaviour& owner, Routine routine);
    /// Ends one routine of its owner (destroying its frame); a finished one is ignored.
    void stop(RoutineId id);
    bool running(RoutineId id) const;

    // Waits, called by the awaiters.
    void wait_next_frame(Routine::Handle h) {
        const std::uint32_t tag = waiting_tag_;
        if (tag == waiting_full_) [[unlikely]]
            return wait_next_frame_grown(h);  // a tail call: the fast path keeps nothing across it
        h.promise().wait_slot = tag;
        waiting_[tag >> 1] = h;
        waiting_tag_ = tag + 2;
    }
    void wait_until(Routine::Handle h, double seconds_from_now);
    void wait_end_of_frame(Routine::Handle h);
    /// The scheduler resuming routines on this thread (the waits reach it so).
    static Scheduler& current() { return *current_; }
    /// A routine's step ended in an exception (reported when the step returns).
    void routine_failed(std::exception_ptr e) { error_ = std::move(e); }

    // Frame steps, in the order the frame runs them.
    void begin_frame();
    void fire_calls();
    void resume_routines();
    void resume_end_of_frame();

    /// Destroys every routine of an owner (its object is going away).
    void drop_routines(Behaviour& owner);
    /// Forgets everything (scene replaced).
    void clear();

    std::size_t pending_calls() const { return calls_.size() + repeating_.size(); }
    std::size_t live_routines() const { return live_routines_; }

private:
    // Entries are ordered by (due, seq). Sequence numbers grow, so an entry was made in the
    // current frame exactly when its number is at least the frame's first (see next_seq).
    // One-off and repeating calls keep separate heaps (the one-off entry stays small); firing
    // takes the earlier top of the two, which is the order of one heap.
    struct Call {
        std::int64_t due;
        std::uint64_t seq;
        Handle owner;
        const OperationInfo* op;
    };
    struct Repeating : Call {
        std::int64_t period;
    };
    struct TimedWait {
        std::int64_t due;
        std::uint64_t seq;
        RoutineId id;
    };
    struct Slot {
        Routine::Handle handle;
        Behaviour* owner = nullptr;
        std::uint32_t generation = 1;
        std::uint32_t prev = 0, next = 0;  // the owner's other routines (0: none)
    };
    struct Later {
        template <class T>
        bool operator()(const T& a, const T& b) const {
            return a.due != b.due ? a.due > b.due : a.seq > b.seq;
        }
    };

    template <class T>
    static void push(std::vector<T>& heap, const T& entry) {
        heap.push_back(entry);
        std::push_heap(heap.begin(), heap.end(), Later{});
    }
    std::int64_t due_in(double seconds) const { return time_.clock_ns() + Time::to_ns(std::max(0.0, seconds)); }
    /// A new sequence number; notes the first one of each frame.
    std::uint64_t next_seq() {
        if (time_.frame() != seq_frame_) [[unlikely]]
            new_seq_frame();
        return seq_++;
    }
    void new_seq_frame();
    /// True when an entry of sequence number `seq` was made in the current frame.
    bool made_this_frame(std::uint64_t seq) const;
    void fire(Component& owner, const OperationInfo& op);
    void wait_next_frame_grown(Routine::Handle h);
    void resume(RoutineId id);
    void resume_handle(Routine::Handle h);
    void resumed(Routine::Handle h);
    void finish(std::uint32_t index);
    /// Marks a routine suspended outside the next-frame lists; its id.
    RoutineId suspended(Routine::Handle h);
    Slot* slot(RoutineId id);

    /// Makes a scheduler the current one while it resumes routines.
    struct Resuming {
        explicit Resuming(Scheduler* s) : previous(std::exchange(current_, s)) {}
        ~Resuming() { current_ = previous; }
        Resuming(const Resuming&) = delete;
        Resuming& operator=(const Resuming&) = delete;
        Scheduler* previous;
    };
    static inline thread_local Scheduler* current_ = nullptr;

    World& world_;
    const Time& time_;
    std::uint64_t seq_ = 0;
    std::uint64_t seq_frame_ = ~0ull;   // the frame of the latest number
    std::uint64_t frame_first_seq_ = 0;  // the first number of that frame
    std::vector<Call> calls_;           // min-heaps on (due, seq)
    std::vector<Repeating> repeating_;
    std::vector<TimedWait> timed_;
    // Next-frame waits hold handles (the hot path); a finished routine's entry is nulled. The
    // two lists swap each frame; a parity bit tells a routine's wait_slot which of them it is
    // in. The waiting list is used up to its count, kept with the parity as one tag (count << 1
    // | parity), and compared with its size tagged alike.
    std::vector<Routine::Handle> frame_waiting_, frame_ready_;
    Routine::Handle* waiting_ = nullptr;  // frame_waiting_.data()
    std::uint32_t waiting_tag_ = 0, waiting_full_ = 0;
    std::size_t ready_count_ = 0;
    std::exception_ptr error_;  // of the step that just ended
    std::vector<RoutineId> end_waiting_, end_ready_;
    std::vector<Slot> slots_{1};
    std::vector<std::uint32_t> free_slots_;
    std::size_t live_routines_ = 0;
};

}  // namespace dh

namespace dh {
inline void WaitNextFrame::await_suspend(Routine::Handle h) const { Scheduler::current().wait_next_frame(h); }
}  // namespace dh
