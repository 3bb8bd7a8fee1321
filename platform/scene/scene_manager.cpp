#include "platform/scene/scene_manager.h"

#include <charconv>

#include "platform/scene/scene_file.h"
#include "platform/scene/world.h"

namespace dh {

namespace fs = std::filesystem;

SceneManager::SceneManager(World& world)
    : world_(world), active_(std::make_unique<Scene>(world, "", "", -1)) {
    active_->set_live(true);
}

SceneManager::~SceneManager() = default;

void SceneManager::set_data_root(fs::path root) {
    data_root_ = std::move(root);
    world_.assets().set_root(data_root_);
}

void SceneManager::load_project() {
    fs::path file = data_root_ / "scenes" / "project.json";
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
            Layers::define(index, v.get<std::string>());
        }
    }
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

void SceneManager::fail(const std::string& what) { world_.log().error(what); }

void SceneManager::load(int index) {
    if (const SceneEntry* e = entry(index)) pending_ = *e;
    else fail("scene index " + std::to_string(index) + " is not in the scene list");
}

void SceneManager::load(std::string_view name) {
    if (const SceneEntry* e = entry(name)) pending_ = *e;
    else fail("scene \"" + std::string(name) + "\" is not in the scene list");
}

std::shared_ptr<SceneLoad> SceneManager::load_async(int index) {
    auto h = std::make_shared<SceneLoad>();
    if (const SceneEntry* e = entry(index)) {
        h->entry_ = *e;
        async_.push_back(h);
    } else {
        h->error_ = "scene index " + std::to_string(index) + " is not in the scene list";
        h->done_ = true;
        fail(h->error_);
    }
    return h;
}

std::shared_ptr<SceneLoad> SceneManager::load_async(std::string_view name) {
    auto h = std::make_shared<SceneLoad>();
    if (const SceneEntry* e = entry(name)) {
        h->entry_ = *e;
        async_.push_back(h);
    } else {
        h->error_ = "scene \"" + std::string(name) + "\" is not in the scene list";
        h->done_ = true;
        fail(h->error_);
    }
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

void SceneManager::apply_pending() {
    // Asynchronous loads: one stage per frame. Stage 0 reads and builds the scene (progress
    // 0.9 once built); the activation happens in the first frame in which it is allowed.
    std::shared_ptr<SceneLoad> activate;
    for (std::size_t i = 0; i < async_.size(); ++i) {
        auto& a = async_[i];
        if (a->stage_ == 0) {
            try {
                a->staged_ = build(a->entry_);
                a->progress_ = 0.9f;
                a->stage_ = 1;
            } catch (const SceneError& e) {
                a->error_ = e.what();
                a->done_ = true;
                fail(a->error_);
            } catch (const std::exception& e) {
                // Whatever a library throws while loading is this file's error, not the frame loop's.
                a->error_ = a->entry_.file.string() + ": " + e.what();
                a->done_ = true;
                fail(a->error_);
            }
        } else if (a->stage_ == 1 && a->allow_) {
            activate = a;
        }
    }
    std::erase_if(async_, [](const auto& a) { return a->done_; });
    std::optional<SceneEntry> sync = std::exchange(pending_, std::nullopt);
    if (sync) {
        try {
            replace(build(*sync));
        } catch (const SceneError& e) {
            fail(e.what());
        } catch (const std::exception& e) {
            fail(sync->file.string() + ": " + e.what());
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
}

}  // namespace dh
