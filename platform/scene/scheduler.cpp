#include "platform/scene/scheduler.h"

#include <algorithm>

#include "platform/scene/behaviour.h"
#include "platform/scene/world.h"

namespace dh {

namespace {
template <class T>
bool later(const T& a, const T& b) {
    return a.due != b.due ? a.due > b.due : a.seq > b.seq;
}
}  // namespace

Scheduler::Scheduler(World& world) : world_(world) {}

Scheduler::~Scheduler() { clear(); }

std::uint64_t Scheduler::next_seq() {
    const std::uint64_t frame = world_.time().frame();
    if (frame != seq_frame_) {
        seq_frame_ = frame;
        frame_first_seq_ = seq_;
    }
    return seq_++;
}

bool Scheduler::made_this_frame(std::uint64_t seq) const {
    return seq_frame_ == world_.time().frame() && seq >= frame_first_seq_;
}

void Scheduler::push_call(Call c) {
    calls_.push_back(c);
    std::push_heap(calls_.begin(), calls_.end(), later<Call>);
}

void Scheduler::call_later(Component& owner, const OperationInfo& op, double delay) {
    const Time& t = world_.time();
    push_call({t.clock_ns() + Time::to_ns(std::max(0.0, delay)), next_seq(), owner.handle(), &op, 0});
}

void Scheduler::call_repeating(Component& owner, const OperationInfo& op, double first, double period) {
    const Time& t = world_.time();
    push_call({t.clock_ns() + Time::to_ns(std::max(0.0, first)), next_seq(), owner.handle(), &op,
               std::max<std::int64_t>(1, Time::to_ns(period))});
}

void Scheduler::cancel_calls(Component& owner, const OperationInfo* op) {
    auto gone = [&](const Call& c) { return c.owner == owner.handle() && (!op || c.op == op); };
    calls_.erase(std::remove_if(calls_.begin(), calls_.end(), gone), calls_.end());
    std::make_heap(calls_.begin(), calls_.end(), later<Call>);
}

void Scheduler::fire_calls() {
    const std::int64_t now = world_.time().clock_ns();
    while (!calls_.empty()) {
        const Call& top = calls_.front();
        // Nothing scheduled in this frame runs in it; among equal due times earlier entries sort
        // first, so an entry of this frame at the top means none before it is left.
        if (top.due > now || made_this_frame(top.seq)) break;
        std::pop_heap(calls_.begin(), calls_.end(), later<Call>);
        Call c = calls_.back();
        calls_.pop_back();
        auto* owner = static_cast<Component*>(ObjectTable::get(c.owner));
        if (!owner) continue;  // destroyed
        if (c.period > 0) {
            c.due += c.period;
            c.seq = next_seq();  // made this frame: at most once per frame
            push_call(c);
        }
        world_.lifecycle().guard(*owner, c.op->name.data(), [&] { c.op->call(*owner); });
    }
}

Scheduler::Slot* Scheduler::slot(RoutineId id) {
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
    RoutineId id{index, s.generation};
    h.promise().scheduler = this;
    h.promise().id = id;
    owner.routines_.push_back(index);
    ++live_routines_;
    resume(id);
    return id;
}

void Scheduler::resume(RoutineId id) {
    Slot* s = slot(id);
    if (!s) return;
    Routine::Handle h = s->handle;
    running_ = h;
    h.resume();
    resumed(h);
}

void Scheduler::resumed(Routine::Handle h) {
    running_ = {};
    const RoutineId id = h.promise().id;
    if (finish_running_) {  // it was stopped or its owner dropped while it ran
        finish_running_ = false;
        finish(id.index);
        return;
    }
    if (!h.done()) return;
    if (auto error = h.promise().error)
        if (Behaviour* owner = slots_[id.index].owner)
            world_.lifecycle().guard(*owner, "routine", [&] { std::rethrow_exception(error); });
    finish(id.index);
}

void Scheduler::finish(std::uint32_t index) {
    Slot& s = slots_[index];
    if (!s.handle) return;
    if (s.owner) {
        auto& list = s.owner->routines_;
        if (auto it = std::find(list.begin(), list.end(), index); it != list.end()) {
            *it = list.back();
            list.pop_back();
        }
        s.owner = nullptr;
    }
    if (s.handle == running_) {
        finish_running_ = true;  // destroyed once it has suspended
        return;
    }
    Routine::Handle h = std::exchange(s.handle, {});
    auto& p = h.promise();
    if (p.wait_index >= 0) {
        auto& list = p.wait_epoch == epoch_ ? frame_waiting_ : frame_ready_;
        if (static_cast<std::size_t>(p.wait_index) < list.size() && list[static_cast<std::size_t>(p.wait_index)] == h)
            list[static_cast<std::size_t>(p.wait_index)] = {};
    }
    ++s.generation;
    free_slots_.push_back(index);
    --live_routines_;
    h.destroy();
}

void Scheduler::stop(RoutineId id) {
    if (slot(id)) finish(id.index);
}

void Scheduler::wait_until(RoutineId id, double seconds) {
    const Time& t = world_.time();
    timed_.push_back({t.clock_ns() + Time::to_ns(std::max(0.0, seconds)), next_seq(), id});
    std::push_heap(timed_.begin(), timed_.end(), later<TimedWait>);
}

void Scheduler::wait_end_of_frame(RoutineId id) { end_waiting_.push_back(id); }

void Scheduler::begin_frame() {
    frame_ready_.swap(frame_waiting_);
    frame_waiting_.clear();
    ++epoch_;
}

void Scheduler::resume_routines() {
    // Next-frame waits from earlier frames, then timed waits that are due.
    for (std::size_t i = 0; i < frame_ready_.size(); ++i) {
        Routine::Handle h = frame_ready_[i];
        if (!h) continue;  // finished while waiting
        h.promise().wait_index = -1;
        running_ = h;
        h.resume();
        if (h.done() || finish_running_) [[unlikely]]
            resumed(h);
        else
            running_ = {};
    }
    frame_ready_.clear();
    const std::int64_t now = world_.time().clock_ns();
    while (!timed_.empty()) {
        const TimedWait& top = timed_.front();
        if (top.due > now || made_this_frame(top.seq)) break;
        std::pop_heap(timed_.begin(), timed_.end(), later<TimedWait>);
        RoutineId id = timed_.back().id;
        timed_.pop_back();
        resume(id);
    }
}

void Scheduler::resume_end_of_frame() {
    end_ready_.swap(end_waiting_);
    end_waiting_.clear();
    for (std::size_t i = 0; i < end_ready_.size(); ++i) resume(end_ready_[i]);
    end_ready_.clear();
}

void Scheduler::drop_routines(Behaviour& owner) {
    while (!owner.routines_.empty()) finish(owner.routines_.back());
}

void Scheduler::clear() {
    for (std::uint32_t i = 1; i < slots_.size(); ++i)
        if (slots_[i].handle) finish(i);
    calls_.clear();
    timed_.clear();
    frame_waiting_.clear();
    frame_ready_.clear();
    end_waiting_.clear();
    end_ready_.clear();
}

void WaitSeconds::await_suspend(Routine::Handle h) const { h.promise().scheduler->wait_until(h.promise().id, seconds); }
void WaitEndOfFrame::await_suspend(Routine::Handle h) const {
    h.promise().scheduler->wait_end_of_frame(h.promise().id);
}

}  // namespace dh
