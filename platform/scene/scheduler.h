#pragma once
// The one scheduler for timed work: delayed calls and repeating calls of a component's own
// operations, and timed routines. Everything runs on game time; nothing scheduled in a frame
// runs in that same frame, so a delay of 0 means "next frame".

#include <cstdint>
#include <vector>

#include "platform/scene/fields.h"
#include "platform/scene/handle.h"
#include "platform/scene/routine.h"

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
    void call_later(Component& owner, const OperationInfo& op, double delay);
    /// Runs `op` after `first` seconds, then every `period` seconds (period > 0).
    void call_repeating(Component& owner, const OperationInfo& op, double first, double period);
    /// Drops the pending calls of one component (all of them, or those of one operation).
    void cancel_calls(Component& owner, const OperationInfo* op = nullptr);

    /// Takes ownership of a routine for `owner` and runs it to its first wait.
    RoutineId start(Behaviour& owner, Routine routine);
    /// Ends one routine of its owner (destroying its frame); a finished one is ignored.
    void stop(RoutineId id);
    bool running(RoutineId id) const;

    // Waits, called by the awaiters.
    void wait_next_frame(Routine::Handle h) {
        auto& p = h.promise();
        p.wait_index = static_cast<std::int32_t>(frame_waiting_.size());
        p.wait_epoch = epoch_;
        frame_waiting_.push_back(h);
    }
    void wait_until(RoutineId id, double seconds_from_now);
    void wait_end_of_frame(RoutineId id);

    // Frame steps, in the order the frame runs them.
    void begin_frame();
    void fire_calls();
    void resume_routines();
    void resume_end_of_frame();

    /// Destroys every routine of an owner (its object is going away).
    void drop_routines(Behaviour& owner);
    /// Forgets everything (scene replaced).
    void clear();

    std::size_t pending_calls() const { return calls_.size(); }
    std::size_t live_routines() const { return live_routines_; }

private:
    // Entries are ordered by (due, seq). Sequence numbers grow, so an entry was made in the
    // current frame exactly when its number is at least the frame's first (see next_seq).
    struct Call {
        std::int64_t due;
        std::uint64_t seq;
        Handle owner;
        const OperationInfo* op;
        std::int64_t period;   // 0: once
    };
    struct TimedWait {
        std::int64_t due;
        std::uint64_t seq;
        RoutineId id;
    };
    struct Slot {
        Routine::Handle handle;
        std::uint32_t generation = 1;
        Behaviour* owner = nullptr;
    };

    void push_call(Call c);
    /// A new sequence number; notes the first one of each frame.
    std::uint64_t next_seq();
    /// True when an entry of sequence number `seq` was made in the current frame.
    bool made_this_frame(std::uint64_t seq) const;
    void resume(RoutineId id);
    void resumed(Routine::Handle h);
    void finish(std::uint32_t index);
    Slot* slot(RoutineId id);

    World& world_;
    std::uint64_t seq_ = 0;
    std::uint64_t seq_frame_ = ~0ull;   // the frame of the latest number
    std::uint64_t frame_first_seq_ = 0;  // the first number of that frame
    std::vector<Call> calls_;          // min-heap on (due, seq)
    std::vector<TimedWait> timed_;     // min-heap on (due, seq)
    // Next-frame waits hold handles (the hot path); a finished routine's entry is nulled.
    std::vector<Routine::Handle> frame_waiting_, frame_ready_;
    std::uint64_t epoch_ = 1;  // counts frames: tells which next-frame list an entry is in
    Routine::Handle running_;  // the routine being resumed: finishing it waits until it suspends
    bool finish_running_ = false;
    std::vector<RoutineId> end_waiting_, end_ready_;
    std::vector<Slot> slots_{1};
    std::vector<std::uint32_t> free_slots_;
    std::size_t live_routines_ = 0;
};

}  // namespace dh

namespace dh {
inline void WaitNextFrame::await_suspend(Routine::Handle h) const { h.promise().scheduler->wait_next_frame(h); }
}  // namespace dh
