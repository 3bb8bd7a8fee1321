#pragma once
// The running game: the engine services, the scene being played and the frame loop.
//
// One frame, in order:
//   input, time, pending first-frame hooks, fixed physics steps (trigger events), every-frame
//   hooks, delayed and repeating calls, routine resumptions, late hooks, rendering, GUI pass,
//   end-of-frame waits, destroys, pending scene load, preference flush.

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/base/preferences.h"
#include "platform/base/log.h"
#include "platform/base/random.h"
#include "platform/input/input.h"
#include "platform/scene/application.h"
#include "platform/scene/assets.h"
#include "platform/scene/lifecycle.h"
#include "platform/scene/object.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/scheduler.h"
#include "platform/scene/subsystem.h"
#include "platform/scene/time.h"
#include "platform/scene/trace.h"

namespace dh {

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

    /// The running scene.
    Scene& scene() { return scenes_.active(); }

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
    /// Hook for the runner between input and time (scripted input).
    void set_input_feed(std::function<void(World&)> feed) { input_feed_ = std::move(feed); }
    /// Called at the end of every frame, after the preference flush (trace watches, stats).
    void set_frame_end(std::function<void(World&)> fn) { frame_end_ = std::move(fn); }

    /// Fixed steps at most per frame; the rest of a long frame is dropped.
    int max_fixed_steps() const { return max_fixed_steps_; }
    void set_max_fixed_steps(int n) { max_fixed_steps_ = n; }
    /// Fixed steps run in the last frame.
    int fixed_steps_last_frame() const { return fixed_steps_last_; }

private:
    void run_destroys();

    Time time_;
    Log log_;
    Trace trace_;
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
    std::function<void(World&)> input_feed_;
    std::function<void(World&)> frame_end_;
    std::int64_t fixed_accum_ns_ = 0;
    int max_fixed_steps_ = 8;
    int fixed_steps_last_ = 0;
};

}  // namespace dh
