#pragma once
// The scene list and scene loading: synchronous loads, let in as soon as they are ready, and
// asynchronous loads with progress and held activation. Every load replaces the running scene.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace dh {

class World;
class Scene;

/// One row of the scene list.
struct SceneEntry {
    int index = -1;
    std::string name;
    std::filesystem::path file;
};

struct SceneRead;
class SceneBuild;

/// A pending asynchronous load. Its scene file and the asset files it names are read and parsed
/// on a worker thread while frames go on (progress climbs towards 0.8); the scene is then built
/// on the frame loop from what was read, and the services prepare it, a share of each frame at a
/// time (progress 0.8 meanwhile; see SceneManager::set_build_budget). While activation is held,
/// progress stops at exactly 0.9f once the scene is built and prepared; when activation is allowed the scene replaces the running one
/// at the end of that frame, done becomes true and progress 1. With a forced frame time (tests,
/// replays) the frame that starts the load waits for the read, so runs repeat exactly. When the
/// world goes (the window closed) mid-load, the read stops at its next file, the staged scene
/// is dropped with the world, and the load ends as failed.
class SceneLoad {
public:
    float progress() const { return progress_; }
    bool done() const { return done_; }
    bool allow_activation() const { return allow_; }
    void set_allow_activation(bool on) { allow_ = on; }
    /// Why the load failed, empty while it is fine.
    const std::string& error() const { return error_; }
    const SceneEntry& entry() const { return entry_; }

private:
    friend class SceneManager;
    SceneEntry entry_;
    float progress_ = 0;
    bool done_ = false;
    bool allow_ = true;
    int stage_ = 0;
    std::string error_;
    std::unique_ptr<Scene> staged_;
    std::shared_ptr<SceneRead> read_;
    std::shared_ptr<SceneBuild> build_;
};

class SceneManager {
public:
    explicit SceneManager(World& world);
    ~SceneManager();

    /// The folder that holds scenes/ and assets/.
    void set_data_root(std::filesystem::path root);
    const std::filesystem::path& data_root() const { return data_root_; }
    /// Reads scenes/project.json: the scene list and the layer names. Throws SceneError.
    void load_project();
    /// The project file load_project() read, and one of its sections for the services (null when
    /// it has none, or before the project is read).
    std::filesystem::path project_file() const { return data_root_ / "scenes" / "project.json"; }
    const nlohmann::json& project_section(std::string_view key) const;
    const std::vector<SceneEntry>& list() const { return list_; }
    const SceneEntry* entry(int index) const;
    const SceneEntry* entry(std::string_view name) const;
    /// A scene by index ("3"), by list name, by file name under scenes/ ("sandbox") or by path.
    std::optional<SceneEntry> resolve(std::string_view spec) const;

    /// Replaces the running scene: the scene is read, built and prepared (see the build budget)
    /// while the running one goes on, and replaces it at the end of the frame in which it is
    /// ready; with a forced frame time and no step budget that is the end of this frame. An
    /// unknown index or name, or a bad file, is logged and the running scene stays.
    void load(int index);
    void load(std::string_view name);
    std::shared_ptr<SceneLoad> load_async(int index);
    std::shared_ptr<SceneLoad> load_async(std::string_view name);

    /// Loads and starts a scene now (start-up, tests). Throws SceneError; the running scene
    /// stays when it does.
    void load_now(const SceneEntry& entry);

    Scene& active() const { return *active_; }
    const std::string& active_name() const;
    /// The running scene or a scene being loaded, by name; nullptr when neither has that name.
    Scene* get_by_name(std::string_view name) const;
    /// Makes `scene` the active one. Only the running scene can be; returns false otherwise.
    bool set_active(Scene* scene);

    /// How much of a frame a background load's build and preparation may take: `milliseconds`
    /// of real time (at least one object or piece a frame); with a forced frame time (tests,
    /// replays) at most `steps` objects or pieces of preparation a frame, 0 for the whole load in
    /// one frame, so runs repeat exactly. `sync_milliseconds` is the share of a synchronous load.
    void set_build_budget(double milliseconds, int steps) {
        build_ms_ = milliseconds;
        build_objects_ = steps;
    }
    void set_sync_budget(double sync_milliseconds) { sync_ms_ = sync_milliseconds; }
    /// A synchronous load is asked for, or being read, built or prepared.
    bool loading() const { return sync_ != nullptr || pending_.has_value(); }

    /// Loads that failed since the start (each logged once); the screen UI shows a notice for each.
    int failures() const { return failures_; }

    /// Frame step: advances asynchronous loads and carries out a pending load.
    void apply_pending();
    /// Replaces the running scene with `next` (already built).
    void replace(std::unique_ptr<Scene> next);

private:
    std::unique_ptr<Scene> build(const SceneEntry& entry);
    /// A load with its worker's read under way.
    std::shared_ptr<SceneLoad> begin(const SceneEntry& entry);
    std::shared_ptr<SceneLoad> start_async(const SceneEntry& entry);
    /// Stage 0 of a load: the worker's read, then the build and the services' preparation, a
    /// frame's share (`budget_ms`) at a time.
    void advance_read(SceneLoad& load, double budget_ms);
    /// Stops a load and lets its staged scene go.
    void drop(SceneLoad& load);
    void fail(const std::string& what);

    World& world_;
    std::filesystem::path data_root_;
    std::vector<SceneEntry> list_;
    nlohmann::json project_;
    std::unique_ptr<Scene> active_;
    std::optional<SceneEntry> pending_;
    std::vector<std::shared_ptr<SceneLoad>> async_;
    std::shared_ptr<SceneLoad> sync_;  // a synchronous load under way
    int failures_ = 0;
    double build_ms_ = 2;
    double sync_ms_ = 40;
    int build_objects_ = 0;
};

}  // namespace dh
