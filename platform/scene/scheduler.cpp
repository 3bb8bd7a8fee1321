/*
 * Runs delayed calls and coroutine routines on the game clock. Calls and timed waits sit in heaps
 * ordered by due time and then sequence number; next-frame waits sit in two swapped arrays of raw
 * handles, end-of-frame waits in two swapped lists of ids. A routine lives in a numbered slot,
 * linked into its owner's list, from start() until finish() destroys its frame. Waits reach the
 * scheduler through current(), which is set while it resumes routines. A frame calls begin_frame,
 * fire_calls, resume_routines and resume_end_of_frame in that order.
 */
#include "platform/scene/scheduler.h"

#include <algorithm>

#include "platform/scene/behaviour.h"
#include "platform/scene/world.h"

namespace dh {

Scheduler::Scheduler(World& world) : world_(world), time_(world.time()) {}

Scheduler::~Scheduler() { clear(); }

void Scheduler::new_seq_frame() {
    seq_frame_ = time_.frame();
    frame_first_seq_ = seq_;
}

// The frame check matters when no number has been handed out yet this frame: frame_first_seq_ then
// still belongs to an older one. If frame 8 starts at number 42, entries from 42 up wait for a
// later frame.
bool Scheduler::made_this_frame(std::uint64_t seq) const {
    return seq_frame_ == time_.frame() && seq >= frame_first_seq_;
}

void Scheduler::cancel_calls(Component& owner, const OperationInfo* op) {
    auto gone = [&](const Call& c) { return c.owner == owner.handle() && (!op || c.op == op); };
    std::erase_if(calls_, gone);
    std::erase_if(repeating_, gone);
    // Erasing breaks the heap order, so both heaps are rebuilt before the next push or pop relies
    // on it.
    std::make_heap(calls_.begin(), calls_.end(), Later{});
    std::make_heap(repeating_.begin(), repeating_.end(), Later{});
}

void Scheduler::fire(Component& owner, const OperationInfo& op) {
    world_.lifecycle().guard(owner, op.name.data(), [&] { op.call(owner); });
}

void Scheduler::fire_calls() {
    const std::int64_t now = time_.clock_ns();
    for (;;) {
        const bool repeat = !repeating_.empty() &&
                            (calls_.empty() || Later{}(calls_.front(), static_cast<const Call&>(repeating_.front())));
        if (!repeat && calls_.empty()) break;
        const Call& top = repeat ? repeating_.front() : calls_.front();
        // Nothing scheduled in this frame runs in it; among equal due times earlier entries sort
        // first, so an entry of this frame at the top means none before it is left.
        if (top.due > now || made_this_frame(top.seq)) break;
        if (!repeat) {
            // The entry is copied out and popped before it fires, since the operation may schedule
            // calls and reallocate the heap that `top` points into.
            std::pop_heap(calls_.begin(), calls_.end(), Later{});
            const Call c = calls_.back();
            calls_.pop_back();
            if (auto* owner = static_cast<Component*>(ObjectTable::get(c.owner))) fire(*owner, *c.op);
            continue;  // else destroyed
        }
        std::pop_heap(repeating_.begin(), repeating_.end(), Later{});
        Repeating r = repeating_.back();
        repeating_.pop_back();
        auto* owner = static_cast<Component*>(ObjectTable::get(r.owner));
        if (!owner) continue;
        // Stepping from the old due time avoids drift: a call due at 1.0 s with period 0.1 s,
        // reached at 1.35 s, is next due at 1.1 s, not 1.45 s.
        r.due += r.period;
        r.seq = next_seq();  // made this frame: at most once per frame
        // Back in the heap before it fires, so the operation can cancel its own repetition.
        push(repeating_, r);
        fire(*owner, *r.op);
    }
}

Scheduler::Slot* Scheduler::slot(RoutineId id) {
    // Slot 0 is a placeholder, so index 0 can mean none. finish() raises the generation, which
    // makes ids of earlier routines in a reused slot resolve to null.
    if (id.index == 0 || id.index >= slots_.size()) return nullptr;
    Slot& s = slots_[id.index];
    return s.generation == id.generation && s.handle ? &s : nullptr;
}

bool Scheduler::running(RoutineId id) const {
    return const_cast<Scheduler*>(this)->slot(id) != nullptr;
}

RoutineId Scheduler::start(Behaviour& owner, Routine routine) {
    Routine::Handle h = routine.release();
    if (!h) return {};
    std::uint32_t index;
    if (!free_slots_.empty()) {
        index = free_slots_.back();
        free_slots_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[index];
    s.handle = h;
    s.owner = &owner;
    s.prev = 0;
    s.next = std::exchange(owner.routines_, index);
    if (s.next) slots_[s.next].prev = index;
    // The id is taken before the first step, which may end the routine and free its slot, or start
    // others and move slots_. The caller can thus receive an id that is already stale.
    RoutineId id{index, s.generation};
    h.promise().slot = index;
    ++live_routines_;
    Resuming resuming(this);
    resume_handle(h);
    return id;
}

void Scheduler::resume(RoutineId id) {
    if (Slot* s = slot(id)) resume_handle(s->handle);
}

void Scheduler::resume_handle(Routine::Handle h) {
    auto& p = h.promise();
    p.wait_slot = Routine::promise_type::kRunning;  // each wait replaces it as the routine suspends
    h.resume();
    if (p.slot & Routine::promise_type::kEnded) [[unlikely]]
        resumed(h);
}

void Scheduler::resumed(Routine::Handle h) {
    auto& p = h.promise();
    if (p.running()) p.wait_slot = Routine::promise_type::kIdle;  // at its final suspend
    std::exception_ptr error = std::exchange(error_, {});
    // The exception of a stopped routine is dropped: finish() has already cut it from the owner it
    // would be reported against.
    if (p.slot & Routine::promise_type::kStopped) {  // it was stopped or its owner dropped while it ran
        finish(p.index());
        return;
    }
    if (error)
        if (Behaviour* owner = slots_[p.index()].owner)
            world_.lifecycle().guard(*owner, "routine", [&] { std::rethrow_exception(error); });
    finish(p.index());
}

// Ends a routine in one or two passes. One that is still running is only unlinked and marked, as a
// coroutine may be destroyed only while suspended; resumed() calls again after the step, and then
// the frame goes.
void Scheduler::finish(std::uint32_t index) {
    Slot& s = slots_[index];
    if (!s.handle) return;
    if (s.owner) {
        (s.prev ? slots_[s.prev].next : s.owner->routines_) = s.next;
        if (s.next) slots_[s.next].prev = s.prev;
        s.owner = nullptr;
    }
    auto& p = s.handle.promise();
    if (p.running()) {
        p.slot |= Routine::promise_type::kStopped;  // destroyed once it has suspended
        return;
    }
    Routine::Handle h = std::exchange(s.handle, {});
    // A routine waiting for the next frame leaves an empty entry. Its slot may be stale (it
    // has waited otherwise since): the entry is its own only while it holds its handle.
    if (p.wait_slot != Routine::promise_type::kIdle) {
        // wait_slot holds the entry number times two plus the parity of its list: 7 means entry 3
        // of the list with parity 1.
        const bool waiting = (p.wait_slot & 1u) == (waiting_tag_ & 1u);
        auto& list = waiting ? frame_waiting_ : frame_ready_;
        const std::size_t count = waiting ? waiting_tag_ >> 1 : ready_count_;
        const std::size_t at = p.wait_slot >> 1;
        if (at < count && list[at] == h) list[at] = {};
    }
    ++s.generation;
    free_slots_.push_back(index);
    --live_routines_;
    // Destroyed last, because destructors of the frame's locals may call back into the scheduler,
    // and the slot is already released by then.
    h.destroy();
}

void Scheduler::stop(RoutineId id) {
    if (slot(id)) finish(id.index);
}

// Reached when the count equals the array's size, the very first wait included (0 grows to 16,
// then 32). waiting_full_ must carry the current parity, or wait_next_frame would miss the full
// array.
void Scheduler::wait_next_frame_grown(Routine::Handle h) {
    frame_waiting_.resize(std::max<std::size_t>(16, frame_waiting_.size() * 2));
    waiting_ = frame_waiting_.data();
    waiting_full_ = static_cast<std::uint32_t>(frame_waiting_.size() << 1) | (waiting_tag_ & 1u);
    wait_next_frame(h);
}

// Unlike a raw handle, an id may be left behind in the heap or list: once the routine ends, slot()
// turns it down. kIdle tells finish() that there is no array entry to empty.
RoutineId Scheduler::suspended(Routine::Handle h) {
    auto& p = h.promise();
    p.wait_slot = Routine::promise_type::kIdle;
    return {p.index(), slots_[p.index()].generation};
}

void Scheduler::wait_until(Routine::Handle h, double seconds) {
    push(timed_, TimedWait{due_in(seconds), next_seq(), suspended(h)});
}

void Scheduler::wait_end_of_frame(Routine::Handle h) { end_waiting_.push_back(suspended(h)); }

// With tag 7 (three waits, parity 1) the ready count becomes 3 and the new tag 0. Old handles
// remain in the swapped-in array, but beyond its count, so they are not read.
void Scheduler::begin_frame() {
    frame_ready_.swap(frame_waiting_);
    ready_count_ = waiting_tag_ >> 1;
    const std::uint32_t parity = (waiting_tag_ & 1u) ^ 1u;
    waiting_tag_ = parity;
    waiting_ = frame_waiting_.data();
    waiting_full_ = static_cast<std::uint32_t>(frame_waiting_.size() << 1) | parity;
}

void Scheduler::resume_routines() {
    Resuming resuming(this);
    // Next-frame waits from earlier frames, in the order they waited, then timed waits that are
    // due.
    Routine::Handle* ready = frame_ready_.data();
    for (std::size_t i = 0; i < ready_count_; ++i)
        if (Routine::Handle h = ready[i]) resume_handle(h);  // else finished while waiting
    ready_count_ = 0;
    const std::int64_t now = time_.clock_ns();
    while (!timed_.empty()) {
        const TimedWait& top = timed_.front();
        if (top.due > now || made_this_frame(top.seq)) break;
        std::pop_heap(timed_.begin(), timed_.end(), Later{});
        RoutineId id = timed_.back().id;
        timed_.pop_back();
        resume(id);
    }
}

void Scheduler::resume_end_of_frame() {
    Resuming resuming(this);
    // Swapped first, so a routine that waits for the end of the frame again lands in the other
    // list and resumes next frame.
    end_ready_.swap(end_waiting_);
    end_waiting_.clear();
    for (std::size_t i = 0; i < end_ready_.size(); ++i) resume(end_ready_[i]);
    end_ready_.clear();
}

// finish() moves the owner's list head on even when the routine is still running, so the loop
// ends.
void Scheduler::drop_routines(Behaviour& owner) {
    while (owner.routines_) finish(owner.routines_);
}

void Scheduler::clear() {
    for (std::uint32_t i = 1; i < slots_.size(); ++i)
        if (slots_[i].handle) finish(i);
    calls_.clear();
    repeating_.clear();
    timed_.clear();
    // The count goes to zero but the parity stays, since waiting_full_ carries the same one.
    waiting_tag_ &= 1u;
    ready_count_ = 0;
    end_waiting_.clear();
    end_ready_.clear();
}

void Routine::promise_type::unhandled_exception() {
    slot |= kReturned;
    Scheduler::current().routine_failed(std::current_exception());
}

void WaitSeconds::await_suspend(Routine::Handle h) const { Scheduler::current().wait_until(h, seconds); }
void WaitEndOfFrame::await_suspend(Routine::Handle h) const { Scheduler::current().wait_end_of_frame(h); }

}  // namespace dh
