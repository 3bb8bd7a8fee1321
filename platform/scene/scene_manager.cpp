#include "platform/scene/scene_manager.h"

#include <atomic>
#include <charconv>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <set>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/base/background.h"
#include "platform/base/data_file.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/world.h"

namespace dh {

namespace fs = std::filesystem;

/// What a worker thread reads for an asynchronous load: the scene file and its bases, parsed,
/// and the files of every asset path the scene data names (JSON assets parsed, and the files
/// they name in turn). Problems are left for the build on the frame loop to report.
struct SceneRead {
    std::vector<AssetLibrary::ReadAhead> read_aheads;
    std::map<fs::path, nlohmann::json> docs;
    std::map<fs::path, std::vector<unsigned char>> files;
    std::atomic<int> files_seen{0};
    std::atomic<int> files_found{1};
    std::atomic<bool> cancelled{false};  // the world is going: stop at the next file
    std::future<void> done;  // last: destroyed first, it waits for the worker
};

namespace {

void read_asset_values(SceneRead& read, const AssetLibrary& lib, const nlohmann::json& value, std::set<fs::path>& seen,
                       int depth);

void read_asset(SceneRead& read, const AssetLibrary& lib, const std::string& path, std::set<fs::path>& seen, int depth) {
    if (read.cancelled.load(std::memory_order_relaxed) || path.empty() || path.find('.') == std::string::npos) return;
    fs::path file;
    try {
        file = lib.resolve(path);
    } catch (const AssetError&) {
        return;
    }
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || !seen.insert(file).second) return;
    read.files_found.fetch_add(1, std::memory_order_relaxed);
    // Through the checked reader; a file it refuses is left for the frame loop's load to report.
    try {
        std::vector<unsigned char> bytes = read_binary_file(file);
        if (file.extension() == ".json") {
            nlohmann::json doc = parse_json(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), file.string());
            if (depth < 4) read_asset_values(read, lib, doc, seen, depth + 1);
            for (const auto& ahead : read.read_aheads) {
                if (read.cancelled.load(std::memory_order_relaxed)) break;
                try {
                    ahead(file, doc);
                } catch (const std::exception&) {
                }
            }
            read.docs.emplace(file, std::move(doc));
        }
        read.files.emplace(file, std::move(bytes));
    } catch (const DataError&) {
    }
    read.files_seen.fetch_add(1, std::memory_order_relaxed);
}

void read_asset_values(SceneRead& read, const AssetLibrary& lib, const nlohmann::json& value, std::set<fs::path>& seen,
                       int depth) {
    if (value.is_string()) read_asset(read, lib, value.get<std::string>(), seen, depth);
    else if (value.is_array() || value.is_object())
        for (const auto& v : value) read_asset_values(read, lib, v, seen, depth);
}

/// Runs on the worker: the scene file and its chain of bases, then the assets they name.
void read_scene(SceneRead& read, fs::path file, fs::path root) {
    AssetLibrary lib(root);
    std::set<fs::path> seen;
    for (int depth = 0; depth <= 8 && !read.cancelled.load(std::memory_order_relaxed); ++depth) {
        nlohmann::json doc;
        try {
            doc = read_json_data(file);
        } catch (const DataError&) {
            return;  // the load reports it
        }
        if (read.docs.count(file)) return;
        read_asset_values(read, lib, doc, seen, 0);
        std::string base = doc.is_object() && doc.contains("base") && doc["base"].is_string() ? doc["base"].get<std::string>() : "";
        read.docs.emplace(file, std::move(doc));
        if (base.empty()) return;
        file = file.parent_path() / base;
    }
}

}  // namespace

SceneManager::SceneManager(World& world)
    : world_(world), active_(std::make_unique<Scene>(world, "", "", -1)) {
    active_->set_live(true);
}

SceneManager::~SceneManager() {
    // A caller may hold a load past the world: its worker is stopped and waited for, and its
    // staged scene, which belongs to this world, goes now.
    if (sync_) async_.push_back(std::move(sync_));
    for (auto& a : async_) {
        if (a->read_) a->read_->cancelled = true;
        a->read_.reset();
        a->build_.reset();
        a->staged_.reset();
        if (!a->done_) a->error_ = a->entry_.file.string() + ": the load was cut short (the game closed)";
        a->done_ = true;
    }
}

void SceneManager::set_data_root(fs::path root) {
    data_root_ = std::move(root);
    world_.assets().set_root(data_root_);
}

void SceneManager::load_project() {
    const fs::path file = project_file();
    project_ = nullptr;
    nlohmann::json doc = read_json_file(file);
    auto bad = [&](const std::string& where, const std::string& what) {
        throw SceneError(file.string() + ": " + where + ": " + what);
    };
    if (!doc.is_object()) bad("/", "expected an object");
    list_.clear();
    if (doc.contains("scenes")) {
        const auto& scenes = doc["scenes"];
        if (!scenes.is_array()) bad("/scenes", "expected a list");
        for (std::size_t i = 0; i < scenes.size(); ++i) {
            const auto& s = scenes[i];
            std::string p = "/scenes/" + std::to_string(i);
            if (!s.is_object() || !s.contains("index") || !s["index"].is_number_integer() || !s.contains("name") ||
                !s["name"].is_string() || !s.contains("file") || !s["file"].is_string())
                bad(p, "expected {\"index\": n, \"name\": \"...\", \"file\": \"...\"}");
            if (std::string why = integer_problem(s["index"], 0, 1'000'000); !why.empty()) bad(p + "/index", why);
            SceneEntry e{s["index"].get<int>(), s["name"].get<std::string>(), data_root_ / "scenes" / s["file"].get<std::string>()};
            if (entry(e.index)) bad(p, "index " + std::to_string(e.index) + " is listed twice");
            if (entry(e.name)) bad(p, "name \"" + e.name + "\" is listed twice");
            list_.push_back(std::move(e));
        }
    }
    if (doc.contains("layers")) {
        if (!doc["layers"].is_object()) bad("/layers", "expected {\"8\": \"Name\", ...}");
        for (auto& [k, v] : doc["layers"].items()) {
            int index = -1;
            auto [end, ec] = std::from_chars(k.data(), k.data() + k.size(), index);
            if (ec != std::errc() || end != k.data() + k.size()) index = -1;
            if (index < 8 || index > 31 || !v.is_string()) bad("/layers/" + k, "user layers are 8 to 31 with a name");
            world_.layers().define(index, v.get<std::string>());
        }
    }
    project_ = std::move(doc);
}

const nlohmann::json& SceneManager::project_section(std::string_view key) const {
    static const nlohmann::json none;
    if (!project_.is_object()) return none;
    auto it = project_.find(std::string(key));
    return it == project_.end() ? none : *it;
}

const SceneEntry* SceneManager::entry(int index) const {
    for (const auto& e : list_)
        if (e.index == index) return &e;
    return nullptr;
}

const SceneEntry* SceneManager::entry(std::string_view name) const {
    for (const auto& e : list_)
        if (e.name == name) return &e;
    return nullptr;
}

std::optional<SceneEntry> SceneManager::resolve(std::string_view spec) const {
    int index = 0;
    auto [end, ec] = std::from_chars(spec.data(), spec.data() + spec.size(), index);
    if (ec == std::errc() && end == spec.data() + spec.size()) {
        if (const SceneEntry* e = entry(index)) return *e;
        return std::nullopt;
    }
    if (const SceneEntry* e = entry(spec)) return *e;
    fs::path p(spec);
    std::error_code err;
    if (p.extension() == ".json" && fs::exists(p, err)) return SceneEntry{-1, p.stem().string(), p};
    fs::path under = data_root_ / "scenes" / p;
    if (under.extension() != ".json") under += ".json";
    if (fs::exists(under, err)) {
        // A file of the list loaded by file name keeps its list index and name.
        for (const auto& e : list_)
            if (fs::equivalent(e.file, under, err)) return e;
        return SceneEntry{-1, fs::path(spec).stem().string(), under};
    }
    return std::nullopt;
}

void SceneManager::fail(const std::string& what) {
    ++failures_;
    world_.log().error(what);
}

void SceneManager::load(int index) {
    if (const SceneEntry* e = entry(index)) pending_ = *e;
    else fail("scene index " + std::to_string(index) + " is not in the scene list");
}

void SceneManager::load(std::string_view name) {
    if (const SceneEntry* e = entry(name)) pending_ = *e;
    else fail("scene \"" + std::string(name) + "\" is not in the scene list");
}

std::shared_ptr<SceneLoad> SceneManager::begin(const SceneEntry& e) {
    auto h = std::make_shared<SceneLoad>();
    h->entry_ = e;
    h->read_ = std::make_shared<SceneRead>();
    h->read_->read_aheads = world_.assets().read_aheads();
    // The worker holds a plain pointer: the read outlives it, since destroying the read first
    // waits for the worker (its future is its last member).
    h->read_->done = run_in_background([read = h->read_.get(), file = e.file, root = data_root_] {
        read_scene(*read, file, root);
    });
    return h;
}

std::shared_ptr<SceneLoad> SceneManager::start_async(const SceneEntry& e) {
    auto h = begin(e);
    async_.push_back(h);
    return h;
}

void SceneManager::drop(SceneLoad& a) {
    if (a.read_) a.read_->cancelled = true;
    a.read_.reset();
    a.build_.reset();
    if (a.staged_)
        for (auto& s : world_.subsystems()) s->scene_dropped(world_, *a.staged_);
    a.staged_.reset();
    world_.assets().clear_prefetched();
}

std::shared_ptr<SceneLoad> SceneManager::load_async(int index) {
    if (const SceneEntry* e = entry(index)) return start_async(*e);
    auto h = std::make_shared<SceneLoad>();
    h->error_ = "scene index " + std::to_string(index) + " is not in the scene list";
    h->done_ = true;
    fail(h->error_);
    return h;
}

std::shared_ptr<SceneLoad> SceneManager::load_async(std::string_view name) {
    if (const SceneEntry* e = entry(name)) return start_async(*e);
    auto h = std::make_shared<SceneLoad>();
    h->error_ = "scene \"" + std::string(name) + "\" is not in the scene list";
    h->done_ = true;
    fail(h->error_);
    return h;
}

std::unique_ptr<Scene> SceneManager::build(const SceneEntry& e) {
    return build_scene(world_, e.file, e.name, e.index);
}

void SceneManager::load_now(const SceneEntry& e) { replace(build(e)); }

const std::string& SceneManager::active_name() const { return active_->name(); }

Scene* SceneManager::get_by_name(std::string_view name) const {
    if (active_->name() == name) return active_.get();
    for (const auto& a : async_)
        if (a->staged_ && a->staged_->name() == name) return a->staged_.get();
    return nullptr;
}

bool SceneManager::set_active(Scene* scene) { return scene && scene == active_.get(); }

void SceneManager::advance_read(SceneLoad& a, double budget_ms) {
    AssetLibrary& assets = world_.assets();
    const std::optional<double>& forced = world_.time().forced_frame_time();
    if (a.read_) {
        SceneRead& read = *a.read_;
        if (!forced && read.done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            const int found = read.files_found.load(std::memory_order_relaxed);
            const int seen = read.files_seen.load(std::memory_order_relaxed);
            a.progress_ = std::min(0.8f, 0.8f * static_cast<float>(seen) / static_cast<float>(std::max(found, 1)));
            return;
        }
        read.done.get();
        for (auto& [file, doc] : read.docs) assets.add_prefetched_json(file, std::move(doc));
        for (auto& [file, bytes] : read.files) assets.add_prefetched(file, std::move(bytes));
        a.read_.reset();
        a.progress_ = 0.8f;
    }
    // This frame's share of the build and then of the services' preparation (compiling and
    // uploading what the scene draws), the rest in the frames after.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(budget_ms);
    int steps = 1;  // asked before each object after the step's first
    const std::function<bool()> pause = [&] {
        if (forced) return build_objects_ > 0 && steps++ >= build_objects_;
        return std::chrono::steady_clock::now() >= deadline;
    };
    try {
        if (!a.staged_) {
            if (!a.build_) a.build_ = std::make_shared<SceneBuild>(world_, a.entry_.file, a.entry_.name, a.entry_.index);
            if (!a.build_->step(pause)) return;
            a.staged_ = a.build_->take();
            a.build_.reset();
            assets.clear_prefetched();
        }
        for (auto& s : world_.subsystems())
            if (!s->prepare_scene(world_, *a.staged_, pause)) return;
        a.progress_ = 0.9f;
        a.stage_ = 1;
        return;
    } catch (const SceneError& e) {
        a.error_ = e.what();
    } catch (const std::exception& e) {
        // Whatever a library throws while loading is this file's error, not the frame loop's.
        a.error_ = a.entry_.file.string() + ": " + e.what();
    }
    a.done_ = true;
    fail(a.error_);
    drop(a);
}

void SceneManager::apply_pending() {
    // Asynchronous loads: stage 0 waits for the worker's read, then builds and prepares the
    // scene (progress 0.9 once done); the activation happens in the first later frame in which
    // it is allowed.
    std::shared_ptr<SceneLoad> activate;
    for (std::size_t i = 0; i < async_.size(); ++i) {
        auto& a = async_[i];
        if (a->stage_ == 0) {
            advance_read(*a, build_ms_);
        } else if (a->stage_ == 1 && a->allow_) {
            activate = a;
        }
    }
    std::erase_if(async_, [](const auto& a) { return a->done_; });
    // A synchronous load goes the same way with a larger share of each frame (the running
    // scene's loading screen stays up and moving meanwhile) and replaces the running scene at
    // the end of the frame in which it is ready. A later ask replaces one under way.
    if (std::optional<SceneEntry> ask = std::exchange(pending_, std::nullopt)) {
        if (sync_) drop(*sync_);
        sync_ = begin(*ask);
    }
    if (sync_) {
        advance_read(*sync_, sync_ms_);
        if (sync_->done_) {
            sync_.reset();  // failed, and logged
        } else if (sync_->stage_ == 1) {
            std::unique_ptr<Scene> next = std::move(sync_->staged_);
            sync_.reset();
            replace(std::move(next));
        }
        return;
    }
    if (activate) {
        std::unique_ptr<Scene> next = std::move(activate->staged_);
        activate->stage_ = 2;
        activate->progress_ = 1.0f;
        activate->done_ = true;
        std::erase(async_, activate);
        replace(std::move(next));
    }
}

void SceneManager::replace(std::unique_ptr<Scene> next) {
    Scene& old = *active_;
    for (auto& s : world_.subsystems()) s->scene_unloading(world_, old);
    for (std::size_t i = 0; i < old.roots().size(); ++i) world_.lifecycle().tear_down(*old.roots()[i]);
    world_.scheduler().clear();
    old.set_live(false);
    active_.reset();
    active_ = std::move(next);
    if (!active_) {
        active_ = std::make_unique<Scene>(world_, "", "", -1);
        active_->set_live(true);
        return;
    }
    if (world_.trace().enabled())
        world_.trace().emit("scene", {{"name", active_->name()}, {"index", active_->index()}, {"file", active_->file()}});
    world_.log().info("scene loaded: " + active_->name());
    active_->set_live(true);
    std::vector<SceneObject*> roots;
    roots.reserve(active_->roots().size());
    for (const auto& r : active_->roots()) roots.push_back(r.get());
    world_.lifecycle().activate(roots);
    for (auto& s : world_.subsystems()) s->scene_loaded(world_, *active_);
#if defined(__GLIBC__)
    // What the old scene and the load's passing work let go goes back to the system: the heap
    // keeps freed pages resident otherwise, and the next scene's allocations fit elsewhere.
    malloc_trim(0);
#endif
}

}  // namespace dh
