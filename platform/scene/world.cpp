/*
 * Ties a running game together: it finds, creates and destroys scene objects, keeps the ordered
 * input feeds, and drives services, behaviours, the scheduler and scene loads through each frame.
 * step() fixes the order: input, clock, fixed steps, behaviour hooks, timed work, drawing, GUI,
 * then the changes put off until the end. Destroying an object only queues its handle, and the
 * feed list is rearranged only outside the feed step, so running code keeps the objects and feeds
 * it is using.
 */
#include "platform/scene/world.h"

#include <algorithm>
#include <atomic>

#include "platform/scene/behaviour.h"
#include "platform/scene/object_builder.h"
#include "platform/scene/object_path.h"
#include "platform/scene/registry.h"

namespace dh {

World::World(std::filesystem::path prefs_file)
    : trace_(time_), prefs_(std::move(prefs_file), &log_), scheduler_(*this), lifecycle_(*this), scenes_(*this) {
    log_.set_clock([this] { return std::pair<std::uint64_t, double>{time_.frame(), time_.time()}; });
    log_.add_listener([this](const Log::Line& l) {
        if (trace_.enabled()) trace_.emit("log", {{"level", to_string(l.level)}, {"text", l.text}});
    });
}

World::~World() {
    // The scene goes first, while the services and states still exist; the flush after it also
    // saves preferences changed during the teardown.
    scenes_.replace(nullptr);
    prefs_.flush();
    subsystems_.clear();
    states_.clear();
}

std::size_t detail::next_state_slot() {
    // One counter for the whole process, atomic so that callers on different threads still get
    // distinct slots, starting from 0.
    static std::atomic<std::size_t> next{0};
    return next++;
}

namespace {
// Searches depth first, parents before children. An inactive object ends the search of its whole
// subtree.
const SceneObject* find_active(const SceneObject& o, std::string_view name) {
    if (!o.active_in_scene()) return nullptr;
    if (o.name() == name) return &o;
    for (const auto& c : o.children())
        if (const SceneObject* r = find_active(*c, name)) return r;
    return nullptr;
}
void collect_tag(const SceneObject& o, std::string_view tag, std::vector<Ref<SceneObject>>& out, bool first_only) {
    // With first_only, the first hit makes the remaining calls return at once, so `out` ends with
    // at most one entry.
    if (!o.active_in_scene() || (first_only && !out.empty())) return;
    if (o.tag() == tag) out.emplace_back(const_cast<SceneObject*>(&o));
    for (const auto& c : o.children()) collect_tag(*c, tag, out, first_only);
}
}  // namespace

Ref<SceneObject> World::find(std::string_view name_or_path) {
    const Scene& s = scene();
    // A slash selects the path lookup, so "Panel/Button" is followed as a path while "Button"
    // matches a name at any depth.
    if (name_or_path.find('/') != std::string_view::npos) {
        auto active = [](const SceneObject& o) { return o.active_in_scene(); };
        if (SceneObject* o = find_object_path(s.roots(), name_or_path, nullptr, active)) return Ref<SceneObject>(o);
    } else {
        for (const auto& r : s.roots())
            if (const SceneObject* o = find_active(*r, name_or_path)) return Ref<SceneObject>(const_cast<SceneObject*>(o));
    }
    // A miss gives a null reference that carries a description of what was looked for.
    return Ref<SceneObject>(nullptr, intern("object \"" + std::string(name_or_path) + "\""));
}

Ref<SceneObject> World::find_with_tag(std::string_view tag) {
    std::vector<Ref<SceneObject>> out;
    for (const auto& r : scene().roots()) collect_tag(*r, tag, out, true);
    if (!out.empty()) return out.front();
    return Ref<SceneObject>(nullptr, intern("object tagged \"" + std::string(tag) + "\""));
}

std::vector<Ref<SceneObject>> World::find_all_with_tag(std::string_view tag) {
    std::vector<Ref<SceneObject>> out;
    for (const auto& r : scene().roots()) collect_tag(*r, tag, out, false);
    return out;
}

SceneObject& World::create_object(std::string name, SceneObject* parent) {
    auto o = std::make_unique<SceneObject>(scene(), std::move(name));
    return parent ? parent->adopt(std::move(o)) : scene().adopt_root(std::move(o));
}

// The copy becomes a root whatever the original's parent was, so the original's overall placement
// is written as its local one. A child at x 2 under a plain parent at x 10 yields a copy at x 12.
SceneObject& World::instantiate(const SceneObject& original) {
    std::unique_ptr<SceneObject> copy = copy_object_tree(original, scene());
    copy->placement().set_local_position(original.placement().position());
    copy->placement().set_local_rotation(original.placement().rotation());
    copy->placement().set_local_scale(original.placement().lossy_scale());
    return scene().adopt_root(std::move(copy));
}

// The object stays usable until run_destroys() at the end of the frame. The pending mark keeps a
// second request from queueing it twice.
void World::destroy(SceneObject& object) {
    if (object.destroy_pending()) return;
    object.mark_destroy_pending();
    destroy_queue_.push_back(object.handle());
}

void World::run_destroys() {
    // Indexed, with the size read anew each time, because a teardown may queue more objects; those
    // go in this same pass.
    for (std::size_t i = 0; i < destroy_queue_.size(); ++i) {
        auto* o = static_cast<SceneObject*>(ObjectTable::get(destroy_queue_[i]));
        // Already gone, for example together with a parent that was queued earlier.
        if (!o) continue;
        lifecycle_.tear_down(*o);
        if (o->parent()) o->parent()->release(*o);
        else o->scene().release_root(*o);
    }
    destroy_queue_.clear();
}

void World::add_subsystem(std::unique_ptr<Subsystem> s) { subsystems_.push_back(std::move(s)); }

void World::insert_feed(FeedEntry e) {
    // upper_bound puts a new feed behind those of equal order, so they run in the order they were
    // added.
    auto at = std::upper_bound(input_feeds_.begin(), input_feeds_.end(), e.order,
                               [](InputFeedOrder o, const FeedEntry& f) { return o < f.order; });
    input_feeds_.insert(at, std::move(e));
}

int World::add_input_feed(InputFeedOrder order, InputFeed feed) {
    const int id = next_feed_id_++;
    FeedEntry e{id, order, std::move(feed)};
    // Inserting during the feed step could move the function that is running, so the feed waits in
    // added_feeds_ and first runs next frame.
    if (feeding_) added_feeds_.push_back(std::move(e));
    else insert_feed(std::move(e));
    return id;
}

void World::remove_input_feed(int id) {
    std::erase_if(added_feeds_, [id](const FeedEntry& e) { return e.id == id; });
    for (FeedEntry& e : input_feeds_)
        if (e.id == id) e.removed = true;  // erased after the feed step: it may be the one running
    if (!feeding_) std::erase_if(input_feeds_, [](const FeedEntry& e) { return e.removed; });
}

void World::set_input_feed(InputFeed feed) {
    for (FeedEntry& e : input_feeds_)
        if (e.order == InputFeedOrder::Timeline) e.removed = true;
    if (!feeding_) std::erase_if(input_feeds_, [](const FeedEntry& e) { return e.removed; });
    // Timeline feeds still waiting to be inserted go too. This has to come before the new feed is
    // added, or it would be erased with them.
    std::erase_if(added_feeds_, [](const FeedEntry& e) { return e.order == InputFeedOrder::Timeline; });
    if (feed) add_input_feed(InputFeedOrder::Timeline, std::move(feed));
}

void World::step(double real_seconds) {
    input_.begin_frame();
    for (auto& s : subsystems_) s->poll_input(*this);
    time_.advance(real_seconds);
    feeding_ = true;
    for (std::size_t i = 0; i < input_feeds_.size(); ++i)
        if (!input_feeds_[i].removed) input_feeds_[i].fn(*this);
    feeding_ = false;
    std::erase_if(input_feeds_, [](const FeedEntry& e) { return e.removed; });
    for (FeedEntry& e : added_feeds_) insert_feed(std::move(e));
    added_feeds_.clear();
    for (auto& s : subsystems_) s->dispatch_input(*this);
    // Swapping the wait lists before the starts run means a routine begun there that waits for the
    // next frame is not resumed in this one.
    scheduler_.begin_frame();
    lifecycle_.run_pending_starts();

    fixed_steps_last_ = 0;
    if (time_.scale() > 0) {
        const std::int64_t step_ns = Time::to_ns(time_.fixed_delta());
        fixed_accum_ns_ += Time::to_ns(time_.delta());
        // Steps are paid from whole nanoseconds and the rest is carried over: a 0.05 s frame with
        // 0.02 s steps runs two and leaves about 0.01 s. The step_ns test prevents an endless loop
        // when the fixed delta is zero.
        while (fixed_accum_ns_ >= step_ns && step_ns > 0) {
            fixed_accum_ns_ -= step_ns;
            if (fixed_steps_last_ == max_fixed_steps_) {
                fixed_accum_ns_ = 0;  // a long frame drops the rest instead of spiralling
                break;
            }
            ++fixed_steps_last_;
            for (auto& s : subsystems_) s->fixed_step(*this, time_.fixed_delta());
        }
    }

    lifecycle_.run_frame();
    scheduler_.fire_calls();
    scheduler_.resume_routines();
    lifecycle_.run_late_frame();
    for (auto& s : subsystems_) s->render(*this);
    for (auto& s : subsystems_) s->begin_gui(*this);
    lifecycle_.run_gui();
    for (auto& s : subsystems_) s->end_gui(*this);
    scheduler_.resume_end_of_frame();
    // Destroys come after the last routines, so requests made anywhere in the frame are carried
    // out in it, and before scene loads, so the old scene's queue is empty when it is replaced.
    run_destroys();
    scenes_.apply_pending();
    prefs_.flush();
    for (auto& s : subsystems_) s->end_frame(*this);
    if (frame_end_) frame_end_(*this);
}

}  // namespace dh
