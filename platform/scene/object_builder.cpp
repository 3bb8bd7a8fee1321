/*
 * Builds scene objects from JSON: scene files with a chain of base files, instances of object
 * sources such as prefabs, and plain lists; it also copies object trees. Each document gets a File
 * with its own reader, and the build methods check it, create objects and throw SceneError naming
 * the file and position. The methods are coroutines that await one another, run to the end by
 * finish or in slices by step after start_file. References are left pending, so resolve must
 * follow once the building is over.
 */
#include "platform/scene/object_builder.h"

#include <algorithm>
#include <coroutine>
#include <exception>
#include <optional>
#include <set>
#include <utility>

#include "platform/scene/registry.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/world.h"

namespace dh {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

/// Prefabs and models inside prefabs, deepest.
constexpr std::size_t kMaxNesting = 8;

const char* const kObjectKeys[] = {"name", "tag", "layer", "active", "position", "rotation", "scale",
                                   "components", "children"};

/// A part of a build that can stop between two objects: a coroutine started when it is awaited
/// (or driven by `ObjectBuilder::step`); a stop returns to the driver, which later resumes the
/// innermost part where it stopped. An exception ends each part up to the driver.
class BuildTask {
public:
    struct promise_type {
        // The part that awaits this one; empty for the outermost, which step or finish resumes.
        std::coroutine_handle<> caller;
        std::exception_ptr error;
        BuildTask get_return_object() { return BuildTask(std::coroutine_handle<promise_type>::from_promise(*this)); }
        // Nothing of the body runs until the task is awaited or resumed, which lets start_file
        // only prepare a build.
        std::suspend_always initial_suspend() noexcept { return {}; }
        auto final_suspend() noexcept {
            struct Back {
                bool await_ready() noexcept { return false; }
                std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                    // Goes straight on with the awaiting part, or back to whoever called resume
                    // when there is none. Stopping here instead of running off the end keeps the
                    // frame, and the error in it, until the BuildTask is destroyed.
                    return h.promise().caller ? h.promise().caller : std::noop_coroutine();
                }
                void await_resume() noexcept {}
            };
            return Back{};
        }
        void return_void() {}
        // Kept rather than let out of resume; await_resume throws it again in the awaiting part,
        // level by level up to the driver.
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    // The source gives up its handle, so exactly one BuildTask destroys a frame.
    BuildTask(BuildTask&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    BuildTask& operator=(BuildTask&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~BuildTask() {
        if (h_) h_.destroy();
    }
    Handle handle() const { return h_; }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept {
        // Records who to go back to, then starts the awaited part in place of the awaiting one, so
        // nesting parts does not deepen the call stack.
        h_.promise().caller = caller;
        return h_;
    }
    void await_resume() const {
        if (h_.promise().error) std::rethrow_exception(h_.promise().error);
    }

private:
    explicit BuildTask(Handle h) : h_(h) {}
    Handle h_;
};

std::string list_keys(const std::vector<std::string>& keys) {
    std::string out;
    for (const auto& k : keys) out += (out.empty() ? "" : ", ") + k;
    return out;
}

}  // namespace

/// One file's worth of building: its name for messages, where its paths start and its pending
/// references.
struct ObjectBuilder::File {
    std::string label;
    const ObjectList* scope;  // null: the scene's roots
    FieldReader reader;
};

/// Most objects one build may describe, and how deep children may nest.
constexpr std::size_t kMaxObjects = 100'000;
constexpr int kMaxChildDepth = 100;

struct ObjectBuilder::Pass {
    Pass(World& w, Scene& s) : world(w), scene(s) {}
    World& world;
    Scene& scene;
    // Held by pointer, since suspended parts keep a File reference while more files are added.
    // They stay until resolve has run their pending reads.
    std::vector<std::unique_ptr<File>> files;
    std::set<fs::path> variant_chain;
    std::vector<std::string> source_chain;  // object sources being built, outermost first
    std::size_t objects = 0;                 // objects described so far
    int child_depth = 0;                     // how deep the object being built nests
    const std::function<bool()>* pause = nullptr;  // asked before each object but a step's first
    bool step_has_object = false;            // this step has begun an object
    std::coroutine_handle<> resume_at;       // where a stopped step goes on
    std::optional<BuildTask> running;        // the build that `step` drives

    /// Before each object: a stepped build may stop here until its next step.
    auto pause_point() {
        struct Stop {
            Pass& pass;
            bool await_ready() const {
                // Without a pause function nothing stops. The first object of a step is built
                // without asking, so a step makes progress even when pause answers true each time:
                // three objects then take three steps, one object each.
                if (!pass.pause || !std::exchange(pass.step_has_object, true)) return true;
                return !(*pass.pause)();
            }
            // The handle is that of the innermost part, so the next step goes on there and not in
            // the outer parts waiting for it.
            void await_suspend(std::coroutine_handle<> h) { pass.resume_at = h; }
            void await_resume() const {}
        };
        return Stop{*this};
    }

    /// Runs a part of the build to its end at once.
    static void finish(BuildTask task) {
        // No pause is set on this way, so one resume reaches the end; await_resume then throws
        // what the build stored.
        task.handle().resume();
        task.await_resume();
    }

    File& open(std::string label, const ObjectList* scope) {
        files.push_back(std::make_unique<File>(File{label, scope, FieldReader(nullptr, world.assets(), label)}));
        files.back()->reader.set_scope(scope);
        return *files.back();
    }
    const ObjectList& roots(const File& f) const { return f.scope ? *f.scope : scene.roots(); }

    [[noreturn]] static void fail(const File& f, const std::string& pointer, const std::string& problem) {
        // Label "a.json", pointer "/objects/0" and problem "bad" give "a.json: /objects/0: bad";
        // an empty pointer means the whole document and prints as "/".
        throw SceneError(f.label + ": " + (pointer.empty() ? "/" : pointer) + ": " + problem);
    }

    static void check_keys(const File& f, const json& j, const std::string& pointer, const std::vector<std::string>& allowed) {
        for (auto& [k, v] : j.items()) {
            if (std::find(allowed.begin(), allowed.end(), k) == allowed.end())
                fail(f, pointer, "unknown key \"" + k + "\" (expected one of: " + list_keys(allowed) + ")");
        }
    }

    void set_fields(File& f, Component& c, const json& j, const std::string& pointer) {
        const ComponentType& type = c.type();
        for (auto& [key, value] : j.items()) {
            // Neither is a field of the component: "type" chose the kind in add_component, and
            // "enabled" is applied below, after the fields are in.
            if (key == "type" || key == "enabled") continue;
            const FieldInfo* fi = type.field(key);
            if (!fi) fail(f, pointer, "unknown field \"" + key + "\" of " + type.name + " (fields: " + type.field_names() + ")");
            std::string p = pointer + "/" + key;
            f.reader.set_pointer(p);
            try {
                fi->read(c, value, f.reader);
            } catch (const FieldError& e) {
                fail(f, p, "field \"" + key + "\" of " + type.name + ": " + e.message);
            } catch (const std::exception& e) {
                // Asset errors, and anything a loader's library throws, become this file's error.
                fail(f, p, "field \"" + key + "\" of " + type.name + ": " + e.what());
            }
        }
        if (j.contains("enabled")) {
            if (!j["enabled"].is_boolean()) fail(f, pointer + "/enabled", "expected true or false");
            c.set_enabled(j["enabled"].get<bool>());
        }
    }

    void add_component(File& f, SceneObject& o, const json& j, const std::string& pointer) {
        if (!j.is_object()) fail(f, pointer, "a component must be an object with \"type\"");
        if (!j.contains("type") || !j["type"].is_string()) fail(f, pointer, "a component needs \"type\": \"Kind\"");
        std::string kind = j["type"].get<std::string>();
        const ComponentType* type = ComponentRegistry::instance().find(kind);
        if (!type) fail(f, pointer + "/type", "unknown component kind \"" + kind + "\"");
        // Attached before its fields are read. In build_object and build_instance the object is
        // not yet in any tree and so inactive, which means attaching starts no hooks.
        Component& c = o.add_component(type->create());
        f.reader.set_owner(o);
        set_fields(f, c, j, pointer);
    }

    /// tag, layer, active and the placement, wherever they appear.
    void apply_header(File& f, SceneObject& o, const json& j, const std::string& pointer) {
        Placement& pl = o.placement();
        f.reader.set_owner(o);
        auto vec = [&](const char* key) {
            Vec3 v;
            f.reader.set_pointer(pointer + "/" + key);
            try {
                FieldCodec<Vec3>::read(j[key], v, f.reader);
            } catch (const FieldError& e) {
                fail(f, pointer + "/" + key, e.message);
            }
            return v;
        };
        if (j.contains("tag")) {
            if (!j["tag"].is_string()) fail(f, pointer + "/tag", "expected a string");
            o.set_tag(j["tag"].get<std::string>());
        }
        if (j.contains("layer")) {
            const json& l = j["layer"];
            if (l.is_string()) {
                // Names are looked up in this world's own layers, so user layers must be defined
                // before the build; with the built-in ones "Water" gives 4.
                auto index = world.layers().index_of(l.get<std::string>());
                if (!index) fail(f, pointer + "/layer", "unknown layer \"" + l.get<std::string>() + "\"");
                o.set_layer(*index);
            } else if (l.is_number() && integer_problem(l, 0, 31).empty()) {
                o.set_layer(l.get<int>());
            } else {
                fail(f, pointer + "/layer", "expected a layer name or a number from 0 to 31");
            }
        }
        if (j.contains("active")) {
            if (!j["active"].is_boolean()) fail(f, pointer + "/active", "expected true or false");
            // Stores the switch without running hooks; adopt and activate read it later.
            o.set_active_silently(j["active"].get<bool>());
        }
        // Only keys that are present are written, so a "set" entry leaves the rest of the object's
        // placement as it was.
        if (j.contains("position")) pl.set_local_position(vec("position"));
        if (j.contains("rotation")) pl.set_local_euler_angles(vec("rotation"));
        if (j.contains("scale")) pl.set_local_scale(vec("scale"));
    }

    /// The object-source key of a description ("prefab", "model"), or empty.
    std::string source_key(const File& f, const json& j, const std::string& pointer) const {
        std::string found;
        for (const auto& [key, loader] : world.assets().object_sources()) {
            if (!j.contains(key)) continue;
            if (!found.empty()) fail(f, pointer, "an object cannot be both a " + found + " and a " + key + " instance");
            found = key;
        }
        return found;
    }

    // Makes one object with all that belongs to it and adds it to the parent or scene as the last
    // step, so it is complete before adoption can activate it. The order of the parts matters:
    // source contents first, then the description's header, which therefore wins over a "set"
    // entry for ".", then its own components and children after those of the source.
    BuildTask build_object(File& f, SceneObject* parent, const json& j, const std::string& pointer) {
        // Stopping before anything is made leaves no half-read object here; unfinished parents are
        // held by the suspended frames above and are freed with them.
        co_await pause_point();
        if (!j.is_object()) fail(f, pointer, "an object description must be a JSON object");
        std::string source = source_key(f, j, pointer);
        std::vector<std::string> allowed(std::begin(kObjectKeys), std::end(kObjectKeys));
        if (!source.empty()) {
            // A "prefab" instance thus accepts the nine common keys plus "prefab" and "set"; on a
            // plain object "set" is an unknown key.
            allowed.push_back(source);
            allowed.push_back("set");
        }
        check_keys(f, j, pointer, allowed);
        if (!j.contains("name") || !j["name"].is_string()) fail(f, pointer, "an object needs \"name\": \"...\"");
        std::string name = j["name"].get<std::string>();
        if (name.find('/') != std::string::npos) fail(f, pointer + "/name", "object names cannot contain '/'");
        // Counts the objects of all files and instances in this pass, so object 100,000 passes and
        // the next one fails.
        if (++objects > kMaxObjects) fail(f, pointer, "more than " + std::to_string(kMaxObjects) + " objects in one scene");
        // Top-level objects have depth 0, so 99 is the deepest allowed. An instance does not raise
        // the depth for its source's objects; kMaxNesting bounds that nesting instead.
        if (child_depth >= kMaxChildDepth)
            fail(f, pointer, "children nested more than " + std::to_string(kMaxChildDepth) + " deep");
        auto owned = std::make_unique<SceneObject>(scene, name);
        SceneObject& o = *owned;
        if (!source.empty()) co_await build_instance(f, o, source, j, pointer);
        apply_header(f, o, j, pointer);
        if (j.contains("components")) {
            if (!j["components"].is_array()) fail(f, pointer + "/components", "expected a list");
            for (std::size_t i = 0; i < j["components"].size(); ++i)
                add_component(f, o, j["components"][i], pointer + "/components/" + std::to_string(i));
        }
        if (j.contains("children")) {
            if (!j["children"].is_array()) fail(f, pointer + "/children", "expected a list");
            ++child_depth;
            for (std::size_t i = 0; i < j["children"].size(); ++i)
                co_await build_object(f, &o, j["children"][i], pointer + "/children/" + std::to_string(i));
            --child_depth;
        }
        if (parent) parent->adopt(std::move(owned));
        else scene.adopt_root(std::move(owned));
    }

    /// The instance's objects come from the source's document, built as children of `o` with
    /// paths that start from them; then the instance's own `set` overrides them.
    BuildTask build_instance(File& f, SceneObject& o, const std::string& key, const json& j, const std::string& pointer) {
        // Held for the whole method, because the build below keeps references into its document
        // across stops.
        std::shared_ptr<const ObjectSource> source;
        try {
            source = world.assets().load_source(key, j[key]);
        } catch (const AssetError& e) {
            fail(f, pointer + "/" + key, e.what());
        }
        const std::string& file = source->path();
        // The chain holds only sources still being built, so the same prefab may appear in many
        // places but not inside itself. If a.json uses b.json and b.json uses a.json, the message
        // ends with "a.json -> b.json -> a.json".
        if (std::find(source_chain.begin(), source_chain.end(), file) != source_chain.end()) {
            std::string chain;
            for (const auto& s : source_chain) chain += s + " -> ";
            fail(f, pointer + "/" + key, key + " chain refers back to itself: " + chain + file);
        }
        if (source_chain.size() >= kMaxNesting)
            fail(f, pointer + "/" + key, key + "s are nested deeper than " + std::to_string(kMaxNesting));
        source_chain.push_back(file);
        // Paths in the source start at the instance's children, not at the scene's roots, so each
        // instance finds its own objects. The scope points into the instance object, which must
        // therefore live until resolve.
        File& inner = open(f.label + ": " + pointer + ": " + key + " instance \"" + o.name() + "\" of " + file,
                           &o.children());
        if (!source->doc.is_object()) fail(inner, "", "expected a JSON object");
        check_keys(inner, source->doc, "", {"name", "objects", "components", "add", "set"});
        co_await build_body(inner, &o, source->doc);
        if (source->doc.contains("components")) {
            const json& comps = source->doc["components"];
            if (!comps.is_array()) fail(inner, "/components", "expected a list");
            for (std::size_t i = 0; i < comps.size(); ++i) add_component(inner, o, comps[i], "/components/" + std::to_string(i));
        }
        source_chain.pop_back();
        // Runs after the source is complete, so it can reach what the source made. The outer
        // file's reader is used for the values, while paths start inside the instance and "."
        // means the instance object.
        if (j.contains("set")) apply_sets(f, &o.children(), &o, j["set"], pointer + "/set");
    }

    /// `objects`, `add` and `set` of a document, in that order; objects go under `parent`.
    BuildTask build_body(File& f, SceneObject* parent, const json& doc) {
        if (doc.contains("objects")) {
            if (!doc["objects"].is_array()) fail(f, "/objects", "expected a list of objects");
            for (std::size_t i = 0; i < doc["objects"].size(); ++i)
                co_await build_object(f, parent, doc["objects"][i], "/objects/" + std::to_string(i));
        }
        if (doc.contains("add")) {
            if (!doc["add"].is_array()) fail(f, "/add", "expected a list");
            for (std::size_t i = 0; i < doc["add"].size(); ++i) {
                const json& a = doc["add"][i];
                std::string p = "/add/" + std::to_string(i);
                if (!a.is_object() || !a.contains("object")) fail(f, p, "expected {\"parent\": \"path\", \"object\": {...}}");
                check_keys(f, a, p, {"parent", "object"});
                // A missing or null "parent" puts the object where the document's own objects go.
                // A path is searched from the file's roots, so it can name objects built just
                // above or, in a variant, those of its base.
                SceneObject* under = parent;
                if (a.contains("parent") && !a["parent"].is_null()) {
                    if (!a["parent"].is_string()) fail(f, p + "/parent", "expected an object path");
                    under = find_object_path(roots(f), a["parent"].get<std::string>());
                    if (!under) fail(f, p + "/parent", "no object at path \"" + a["parent"].get<std::string>() + "\"");
                }
                co_await build_object(f, under, a["object"], p + "/object");
            }
        }
        // Last, so that it can also override objects that "add" just brought in.
        if (doc.contains("set")) apply_sets(f, f.scope, nullptr, doc["set"], "/set");
    }

    /// Overrides in the variant form: objects are picked by path in `scope` (null: the scene's
    /// roots; "." is `self` when given); values are read as `f`'s file reads them.
    void apply_sets(File& f, const ObjectList* scope, SceneObject* self, const json& sets, const std::string& pointer) {
        if (!sets.is_array()) fail(f, pointer, "expected a list");
        for (std::size_t i = 0; i < sets.size(); ++i) {
            const json& s = sets[i];
            std::string p = pointer + "/" + std::to_string(i);
            if (!s.is_object() || !s.contains("object") || !s["object"].is_string())
                fail(f, p, "expected {\"object\": \"path\", ...}");
            check_keys(f, s, p, {"object", "component", "index", "fields", "components", "tag", "layer", "active", "position", "rotation", "scale"});
            std::string path = s["object"].get<std::string>();
            SceneObject* o = find_object_path(scope ? *scope : scene.roots(), path, self);
            if (!o) fail(f, p + "/object", "no object at path \"" + path + "\"");
            apply_header(f, *o, s, p);
            if (s.contains("component")) {
                if (!s["component"].is_string()) fail(f, p + "/component", "expected a component kind");
                std::string kind = s["component"].get<std::string>();
                if (s.contains("index"))
                    if (std::string why = integer_problem(s["index"], 0, 1'000'000); !why.empty()) fail(f, p + "/index", why);
                std::size_t index = s.contains("index") ? s["index"].get<std::size_t>() : 0;
                // Counts only components of the asked kind, matched by exact type name. With kinds
                // A, B, A and index 1, the first A raises the count to 1, B is passed over, and
                // the second A is the target.
                std::size_t seen_kind = 0;
                Component* target = nullptr;
                for (const auto& c : o->components())
                    if (c->type().name == kind && seen_kind++ == index) { target = c.get(); break; }
                if (!target) fail(f, p + "/component", "object \"" + path + "\" has no " + kind + " number " + std::to_string(index));
                if (s.contains("fields")) {
                    if (!s["fields"].is_object()) fail(f, p + "/fields", "expected an object of field values");
                    f.reader.set_owner(*o);
                    set_fields(f, *target, s["fields"], p + "/fields");
                }
            } else if (s.contains("fields")) {
                fail(f, p + "/fields", "\"fields\" needs \"component\"");
            }
            // New components come after the field override, so "index" in this entry cannot mean
            // one of them; a later entry can.
            if (s.contains("components")) {
                if (!s["components"].is_array()) fail(f, p + "/components", "expected a list");
                for (std::size_t k = 0; k < s["components"].size(); ++k)
                    add_component(f, *o, s["components"][k], p + "/components/" + std::to_string(k));
            }
        }
    }

    BuildTask build_document(const json& doc, const std::string& label, const fs::path& dir, int depth) {
        File& f = open(label, nullptr);
        if (!doc.is_object()) fail(f, "", "a scene file must hold a JSON object");
        check_keys(f, doc, "", {"name", "base", "objects", "add", "set"});
        if (doc.contains("base")) {
            if (!doc["base"].is_string()) fail(f, "/base", "expected a file name");
            fs::path base = dir / doc["base"].get<std::string>();
            std::error_code ec;
            if (!fs::exists(base, ec)) fail(f, "/base", "base scene " + base.string() + " does not exist");
            // The base fills the same scene first, so this document's "add" and "set" find its
            // objects by path.
            co_await build_file(base, depth + 1);
        }
        co_await build_body(f, nullptr, doc);
    }

    BuildTask build_file(const fs::path& file, int depth) {
        std::error_code ec;
        // Reduced to one spelling, so "x/../a.json" and "a.json" count as the same file when the
        // chain is checked.
        fs::path canonical = fs::weakly_canonical(file, ec);
        if (ec) throw SceneError(file.string() + ": " + ec.message());
        if (!variant_chain.insert(canonical).second) throw SceneError(file.string() + ": variant chain refers back to itself");
        if (depth > 8) throw SceneError(file.string() + ": variant chain is deeper than 8 files");
        // A background load may have read and parsed the file already.
        const json* read_ahead = world.assets().prefetched_json(file);
        if (read_ahead) {
            co_await build_document(*read_ahead, file.string(), file.parent_path(), depth);
        } else {
            // Lives in this coroutine's frame, so the references the parts below keep into it hold
            // across stops.
            const json doc = read_json_file(file);
            co_await build_document(doc, file.string(), file.parent_path(), depth);
        }
    }
};

ObjectBuilder::ObjectBuilder(World& world, Scene& scene) : pass_(std::make_unique<Pass>(world, scene)) {}
ObjectBuilder::~ObjectBuilder() = default;

void ObjectBuilder::build_file(const fs::path& file) { Pass::finish(pass_->build_file(file, 0)); }

void ObjectBuilder::start_file(const fs::path& file) {
    // Nothing is built yet. The coroutine keeps the path by reference, so the caller's path must
    // still exist when step first runs it.
    pass_->running.emplace(pass_->build_file(file, 0));
    pass_->resume_at = pass_->running->handle();
}

// Returns true when there is nothing left to build, also when nothing was started. A failed build
// throws here, once. The pause function must be callable, and it is kept only for the length of
// the call.
bool ObjectBuilder::step(const std::function<bool()>& pause) {
    if (!pass_->running) return true;
    pass_->pause = &pause;
    // A stopped step goes on with the object it stopped before: that is this step's first.
    pass_->step_has_object = pass_->resume_at != pass_->running->handle();
    pass_->resume_at.resume();  // back here when the build stops or is over
    pass_->pause = nullptr;
    if (!pass_->running->handle().done()) return false;
    // Taken out first, so that when await_resume throws the builder holds no finished build and
    // the next step returns true instead of resuming it.
    BuildTask done = std::move(*pass_->running);
    pass_->running.reset();
    done.await_resume();
    return true;
}

void ObjectBuilder::build_document(const json& doc, const std::string& label, const fs::path& dir) {
    Pass::finish(pass_->build_document(doc, label, dir, 0));
}

void ObjectBuilder::build_list(const json& objects, const std::string& label) {
    File& f = pass_->open(label, nullptr);
    if (!objects.is_array()) Pass::fail(f, "", "expected a list of objects");
    for (std::size_t i = 0; i < objects.size(); ++i) Pass::finish(pass_->build_object(f, nullptr, objects[i], "/" + std::to_string(i)));
}

// Runs the reads put off during the build. All objects exist by now, so a reference may name one
// that came later or in another file. No stepped build may be unfinished, because the Files its
// parts refer to are destroyed at the end.
void ObjectBuilder::resolve() {
    for (auto& f : pass_->files) {
        try {
            f->reader.run_deferred();
        } catch (const FieldError& e) {
            Pass::fail(*f, f->reader.pointer(), e.message);
        }
    }
    pass_->files.clear();
}

namespace {

// Copies one object and what is below it, without field values, and notes each original and its
// copy in the table. Only the root comes back through the out parameter; children are handed to
// their parent copy.
SceneObject& copy_node(const SceneObject& src, Scene& scene, std::unique_ptr<SceneObject>& out, SceneObject* parent,
                       RemapTable& table, std::vector<std::pair<Component*, const Component*>>& comps) {
    auto owned = std::make_unique<SceneObject>(scene, src.name());
    SceneObject& o = *owned;
    o.set_tag(src.tag());
    o.set_layer(src.layer());
    o.set_active_silently(src.active_self());
    o.placement().set_local_position(src.placement().local_position());
    o.placement().set_local_rotation(src.placement().local_rotation());
    o.placement().set_local_scale(src.placement().local_scale());
    table[&src] = &o;
    for (const auto& c : src.components()) {
        std::unique_ptr<Component> copy = c->type().create();
        // The copy has no object yet, so this stores the flag and starts nothing.
        copy->set_enabled(c->enabled());
        table[c.get()] = copy.get();
        comps.emplace_back(copy.get(), c.get());
        o.add_component(std::move(copy));
    }
    std::unique_ptr<SceneObject> unused;
    for (const auto& child : src.children()) copy_node(*child, scene, unused, &o, table, comps);
    if (parent) return parent->adopt(std::move(owned));
    out = std::move(owned);
    return o;
}

}  // namespace

// Two passes: a field may refer to an object or component further on in the tree, whose copy must
// be in the table first. The caller owns the result, which has no parent and stays inactive until
// it is adopted.
std::unique_ptr<SceneObject> copy_object_tree(const SceneObject& original, Scene& scene) {
    RemapTable table;
    std::vector<std::pair<Component*, const Component*>> comps;
    std::unique_ptr<SceneObject> root;
    copy_node(original, scene, root, nullptr, table, comps);
    // Fields once every copy exists, so references into the original can be re-pointed.
    for (auto& [copy, src] : comps)
        for (const FieldInfo& f : *src->type().fields) f.copy(*copy, *src, table);
    return root;
}

}  // namespace dh
