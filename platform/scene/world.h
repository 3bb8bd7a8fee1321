#pragma once
// The running game: the engine services, the scene being played and the frame loop.
//
// One frame, in order:
//   input (devices), time, input feeds (timeline, bot), input dispatch (on-screen controls),
//   pending first-frame hooks, fixed physics steps (trigger events), every-frame hooks, delayed
//   and repeating calls, routine resumptions, late hooks, rendering, GUI pass, end-of-frame
//   waits, destroys, pending scene load, preference flush.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/base/input.h"
#include "platform/base/preferences.h"
#include "platform/base/log.h"
#include "platform/base/random.h"
#include "platform/scene/application.h"
#include "platform/scene/assets.h"
#include "platform/scene/layers.h"
#include "platform/scene/lifecycle.h"
#include "platform/scene/object.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/scheduler.h"
#include "platform/scene/subsystem.h"
#include "platform/scene/time.h"
#include "platform/scene/trace.h"

namespace dh {

namespace detail {
/// A number of its own for each kind of world state, the same in every world.
std::size_t next_state_slot();
template <class T>
std::size_t state_slot() {
    static const std::size_t slot = next_state_slot();
    return slot;
}
}  // namespace detail

/// Where a scripted input feed writes in the frame, after the devices: later feeds win.
enum class InputFeedOrder : std::uint8_t { Timeline, Bot };

class World {
public:
    /// `prefs_file` empty keeps preferences in memory.
    explicit World(std::filesystem::path prefs_file = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Time& time() { return time_; }
    Scheduler& scheduler() { return scheduler_; }
    Lifecycle& lifecycle() { return lifecycle_; }
    Input& input() { return input_; }
    Preferences& prefs() { return prefs_; }
    Log& log() { return log_; }
    Random& random() { return random_; }
    SceneManager& scenes() { return scenes_; }
    Application& app() { return app_; }
    AssetLibrary& assets() { return assets_; }
    Trace& trace() { return trace_; }
    /// The layer names of this world's project.
    Layers& layers() { return layers_; }

    /// The running scene.
    Scene& scene() { return scenes_.active(); }

    /// State of a kind the engine does not know (the game's registry, a module's list), one per
    /// world: value-initialised on first use, kept across scene loads, destroyed with the world
    /// after its last scene. Two worlds never share it.
    template <class T>
    T& state() {
        const std::size_t slot = detail::state_slot<T>();
        if (slot < states_.size() && states_[slot]) [[likely]]
            return *static_cast<T*>(states_[slot].get());
        return make_state<T>(slot);
    }

    /// First active object with this name, or at this slash-separated path from a root.
    Ref<SceneObject> find(std::string_view name_or_path);
    /// First active object with this tag.
    Ref<SceneObject> find_with_tag(std::string_view tag);
    std::vector<Ref<SceneObject>> find_all_with_tag(std::string_view tag);

    /// A new empty object, at the root or under `parent`, active.
    SceneObject& create_object(std::string name, SceneObject* parent = nullptr);
    /// A deep copy of `original` at the scene root with the original's world pose; references
    /// inside the copy point into the copy. The copy keeps the original's active flag.
    SceneObject& instantiate(const SceneObject& original);
    /// Destroys the object and everything under it at the end of the frame.
    void destroy(SceneObject& object);

    void add_subsystem(std::unique_ptr<Subsystem> s);
    template <class T>
    T* subsystem() const {
        for (auto& s : subsystems_)
            if (auto* p = dynamic_cast<T*>(s.get())) return p;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Subsystem>>& subsystems() const { return subsystems_; }

    /// Runs one frame that took `real_seconds` (ignored when a frame time is forced).
    void step(double real_seconds);
    using InputFeed = std::function<void(World&)>;
    /// Adds a feed that writes the input state after the devices and the time step, each frame,
    /// in `order` (feeds of one order in the order added); returns an id for remove_input_feed.
    int add_input_feed(InputFeedOrder order, InputFeed feed);
    void remove_input_feed(int id);
    /// Replaces every timeline feed with this one (empty: none).
    void set_input_feed(InputFeed feed);
    /// Called at the end of every frame, after the preference flush (trace watches, stats).
    void set_frame_end(std::function<void(World&)> fn) { frame_end_ = std::move(fn); }

    /// Fixed steps at most per frame; the rest of a long frame is dropped.
    int max_fixed_steps() const { return max_fixed_steps_; }
    void set_max_fixed_steps(int n) { max_fixed_steps_ = n; }
    /// Fixed steps run in the last frame.
    int fixed_steps_last_frame() const { return fixed_steps_last_; }

private:
    void run_destroys();
    template <class T>
    T& make_state(std::size_t slot) {
        if (slot >= states_.size()) states_.resize(slot + 1);
        auto made = std::make_shared<T>();
        T& state = *made;
        states_[slot] = std::move(made);
        return state;
    }

    Time time_;
    Log log_;
    Trace trace_;
    Layers layers_;
    Random random_;
    Input input_;
    Application app_;
    AssetLibrary assets_;
    Preferences prefs_;
    Scheduler scheduler_;
    Lifecycle lifecycle_;
    SceneManager scenes_;
    std::vector<std::unique_ptr<Subsystem>> subsystems_;
    std::vector<Handle> destroy_queue_;
    struct FeedEntry {
        int id;
        InputFeedOrder order;
        InputFeed fn;
        bool removed = false;
    };
    void insert_feed(FeedEntry e);
    std::vector<FeedEntry> input_feeds_;
    // While the feeds run, changes wait for the end of the feed step.
    std::vector<FeedEntry> added_feeds_;
    bool feeding_ = false;
    int next_feed_id_ = 1;
    std::function<void(World&)> frame_end_;
    std::int64_t fixed_accum_ns_ = 0;
    int max_fixed_steps_ = 8;
    int fixed_steps_last_ = 0;
    std::vector<std::shared_ptr<void>> states_;  // by detail::state_slot<T>()
};

}  // namespace dh
