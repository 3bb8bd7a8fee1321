#include "platform/scene/scene_file.h"

#include <set>

#include "platform/scene/registry.h"
#include "platform/scene/scene.h"
#include "platform/scene/world.h"

namespace dh {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

/// Most objects one scene file may describe, and how deep children may nest.
constexpr std::size_t kMaxObjects = 100'000;
constexpr int kMaxChildDepth = 100;

/// One file's worth of building: its name for messages and its pending references.
struct FileContext {
    std::string label;
    FieldReader reader;
    std::size_t objects = 0;
    int depth = 0;
};

[[noreturn]] void fail(const FileContext& f, const std::string& pointer, const std::string& problem) {
    throw SceneError(f.label + ": " + (pointer.empty() ? "/" : pointer) + ": " + problem);
}

void check_keys(const FileContext& f, const json& j, const std::string& pointer,
                std::initializer_list<const char*> allowed) {
    for (auto& [k, v] : j.items()) {
        bool ok = false;
        for (const char* a : allowed) ok = ok || k == a;
        if (!ok) {
            std::string list;
            for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
            fail(f, pointer, "unknown key \"" + k + "\" (expected one of: " + list + ")");
        }
    }
}

void set_fields(FileContext& f, Component& c, const json& j, const std::string& pointer) {
    const ComponentType& type = c.type();
    for (auto& [key, value] : j.items()) {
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
}

void add_component(FileContext& f, SceneObject& o, const json& j, const std::string& pointer) {
    if (!j.is_object()) fail(f, pointer, "a component must be an object with \"type\"");
    if (!j.contains("type") || !j["type"].is_string()) fail(f, pointer, "a component needs \"type\": \"Kind\"");
    std::string kind = j["type"].get<std::string>();
    const ComponentType* type = ComponentRegistry::instance().find(kind);
    if (!type) fail(f, pointer + "/type", "unknown component kind \"" + kind + "\"");
    std::unique_ptr<Component> c = type->create();
    Component& ref = o.add_component(std::move(c));
    if (j.contains("enabled")) {
        if (!j["enabled"].is_boolean()) fail(f, pointer + "/enabled", "expected true or false");
        ref.set_enabled(j["enabled"].get<bool>());
    }
    f.reader.set_owner(o);
    set_fields(f, ref, j, pointer);
}

void apply_object_keys(FileContext& f, SceneObject& o, const json& j, const std::string& pointer) {
    Placement& pl = o.placement();
    f.reader.set_owner(o);
    auto vec = [&](const char* key, Vec3& out) {
        f.reader.set_pointer(pointer + "/" + key);
        try {
            FieldCodec<Vec3>::read(j[key], out, f.reader);
        } catch (const FieldError& e) {
            fail(f, pointer + "/" + key, e.message);
        }
    };
    if (j.contains("tag")) {
        if (!j["tag"].is_string()) fail(f, pointer + "/tag", "expected a string");
        o.set_tag(j["tag"].get<std::string>());
    }
    if (j.contains("layer")) {
        const json& l = j["layer"];
        if (l.is_string()) {
            auto index = Layers::index_of(l.get<std::string>());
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
        o.set_active_silently(j["active"].get<bool>());
    }
    Vec3 v;
    if (j.contains("position")) { vec("position", v); pl.set_local_position(v); }
    if (j.contains("rotation")) { vec("rotation", v); pl.set_local_euler_angles(v); }
    if (j.contains("scale")) { vec("scale", v); pl.set_local_scale(v); }
}

void build_object(FileContext& f, Scene& scene, SceneObject* parent, const json& j, const std::string& pointer) {
    if (!j.is_object()) fail(f, pointer, "an object description must be a JSON object");
    check_keys(f, j, pointer, {"name", "tag", "layer", "active", "position", "rotation", "scale", "components", "children"});
    if (!j.contains("name") || !j["name"].is_string()) fail(f, pointer, "an object needs \"name\": \"...\"");
    std::string name = j["name"].get<std::string>();
    if (name.find('/') != std::string::npos) fail(f, pointer + "/name", "object names cannot contain '/'");
    if (++f.objects > kMaxObjects) fail(f, pointer, "more than " + std::to_string(kMaxObjects) + " objects in one file");
    if (f.depth >= kMaxChildDepth) fail(f, pointer, "children nested more than " + std::to_string(kMaxChildDepth) + " deep");
    auto owned = std::make_unique<SceneObject>(scene, name);
    SceneObject& o = *owned;
    apply_object_keys(f, o, j, pointer);
    if (j.contains("components")) {
        if (!j["components"].is_array()) fail(f, pointer + "/components", "expected a list");
        for (std::size_t i = 0; i < j["components"].size(); ++i)
            add_component(f, o, j["components"][i], pointer + "/components/" + std::to_string(i));
    }
    if (j.contains("children")) {
        if (!j["children"].is_array()) fail(f, pointer + "/children", "expected a list");
        ++f.depth;
        for (std::size_t i = 0; i < j["children"].size(); ++i)
            build_object(f, scene, &o, j["children"][i], pointer + "/children/" + std::to_string(i));
        --f.depth;
    }
    if (parent) parent->adopt(std::move(owned));
    else scene.adopt_root(std::move(owned));
}

SceneObject* find_path(Scene& scene, std::string_view path) {
    std::size_t slash = path.find('/');
    for (const auto& r : scene.roots()) {
        if (r->name() != path.substr(0, slash)) continue;
        if (slash == std::string_view::npos) return r.get();
        if (SceneObject* o = r->find(path.substr(slash + 1)).get()) return o;
    }
    return nullptr;
}

void build_doc(World& world, Scene& scene, const json& doc, const std::string& label, const fs::path& dir,
               std::vector<std::unique_ptr<FileContext>>& files, std::set<fs::path>& seen, int depth);

void build_file(World& world, Scene& scene, const fs::path& file, std::vector<std::unique_ptr<FileContext>>& files,
                std::set<fs::path>& seen, int depth) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(file, ec);
    if (ec) throw SceneError(file.string() + ": " + ec.message());
    if (!seen.insert(canonical).second) throw SceneError(file.string() + ": variant chain refers back to itself");
    if (depth > 8) throw SceneError(file.string() + ": variant chain is deeper than 8 files");
    build_doc(world, scene, read_json_file(file), file.string(), file.parent_path(), files, seen, depth);
}

void build_doc(World& world, Scene& scene, const json& doc, const std::string& label, const fs::path& dir,
               std::vector<std::unique_ptr<FileContext>>& files, std::set<fs::path>& seen, int depth) {
    files.push_back(std::make_unique<FileContext>(FileContext{label, FieldReader(nullptr, world.assets(), label)}));
    FileContext& f = *files.back();
    if (!doc.is_object()) fail(f, "", "a scene file must hold a JSON object");
    check_keys(f, doc, "", {"name", "base", "objects", "add", "set"});
    if (doc.contains("base")) {
        if (!doc["base"].is_string()) fail(f, "/base", "expected a file name");
        fs::path base = dir / doc["base"].get<std::string>();
        std::error_code ec;
        if (!fs::exists(base, ec)) fail(f, "/base", "base scene " + base.string() + " does not exist");
        build_file(world, scene, base, files, seen, depth + 1);
    }
    if (doc.contains("objects")) {
        if (!doc["objects"].is_array()) fail(f, "/objects", "expected a list of objects");
        for (std::size_t i = 0; i < doc["objects"].size(); ++i)
            build_object(f, scene, nullptr, doc["objects"][i], "/objects/" + std::to_string(i));
    }
    if (doc.contains("add")) {
        if (!doc["add"].is_array()) fail(f, "/add", "expected a list");
        for (std::size_t i = 0; i < doc["add"].size(); ++i) {
            const json& a = doc["add"][i];
            std::string p = "/add/" + std::to_string(i);
            if (!a.is_object() || !a.contains("object")) fail(f, p, "expected {\"parent\": \"path\", \"object\": {...}}");
            check_keys(f, a, p, {"parent", "object"});
            SceneObject* parent = nullptr;
            if (a.contains("parent") && !a["parent"].is_null()) {
                if (!a["parent"].is_string()) fail(f, p + "/parent", "expected an object path");
                parent = find_path(scene, a["parent"].get<std::string>());
                if (!parent) fail(f, p + "/parent", "no object at path \"" + a["parent"].get<std::string>() + "\"");
            }
            build_object(f, scene, parent, a["object"], p + "/object");
        }
    }
    if (doc.contains("set")) {
        if (!doc["set"].is_array()) fail(f, "/set", "expected a list");
        for (std::size_t i = 0; i < doc["set"].size(); ++i) {
            const json& s = doc["set"][i];
            std::string p = "/set/" + std::to_string(i);
            if (!s.is_object() || !s.contains("object") || !s["object"].is_string())
                fail(f, p, "expected {\"object\": \"path\", ...}");
            check_keys(f, s, p, {"object", "component", "index", "fields", "tag", "layer", "active", "position", "rotation", "scale"});
            std::string path = s["object"].get<std::string>();
            SceneObject* o = find_path(scene, path);
            if (!o) fail(f, p + "/object", "no object at path \"" + path + "\"");
            json keys = json::object();
            for (const char* k : {"tag", "layer", "active", "position", "rotation", "scale"})
                if (s.contains(k)) keys[k] = s[k];
            apply_object_keys(f, *o, keys, p);
            if (s.contains("component")) {
                if (!s["component"].is_string()) fail(f, p + "/component", "expected a component kind");
                std::string kind = s["component"].get<std::string>();
                if (s.contains("index"))
                    if (std::string why = integer_problem(s["index"], 0, 1'000'000); !why.empty()) fail(f, p + "/index", why);
                std::size_t index = s.contains("index") ? s["index"].get<std::size_t>() : 0;
                std::size_t seen_kind = 0;
                Component* target = nullptr;
                for (const auto& c : o->components())
                    if (c->type().name == kind && seen_kind++ == index) { target = c.get(); break; }
                if (!target) fail(f, p + "/component", "object \"" + path + "\" has no " + kind + " number " + std::to_string(index));
                if (s.contains("fields")) {
                    if (!s["fields"].is_object()) fail(f, p + "/fields", "expected an object of field values");
                    f.reader.set_owner(*o);
                    set_fields(f, *target, s["fields"], p + "/fields");
                    if (s["fields"].contains("enabled")) {
                        if (!s["fields"]["enabled"].is_boolean()) fail(f, p + "/fields/enabled", "expected true or false");
                        target->set_enabled(s["fields"]["enabled"].get<bool>());
                    }
                }
            } else if (s.contains("fields")) {
                fail(f, p + "/fields", "\"fields\" needs \"component\"");
            }
        }
    }
}

void resolve_all(std::vector<std::unique_ptr<FileContext>>& files) {
    for (auto& f : files) {
        try {
            f->reader.run_deferred();
        } catch (const FieldError& e) {
            fail(*f, f->reader.pointer(), e.message);
        }
    }
}

}  // namespace

json read_json_file(const fs::path& file) {
    try {
        return read_json_data(file);
    } catch (const DataError& e) {
        throw SceneError(e.what());
    }
}

std::unique_ptr<Scene> build_scene(World& world, const fs::path& file, std::string name, int index) {
    auto scene = std::make_unique<Scene>(world, std::move(name), file.string(), index);
    std::vector<std::unique_ptr<FileContext>> files;
    std::set<fs::path> seen;
    build_file(world, *scene, file, files, seen, 0);
    resolve_all(files);
    return scene;
}

std::unique_ptr<Scene> build_scene(World& world, const json& doc, const std::string& label, std::string name) {
    auto scene = std::make_unique<Scene>(world, std::move(name), label, -1);
    std::vector<std::unique_ptr<FileContext>> files;
    std::set<fs::path> seen;
    build_doc(world, *scene, doc, label, world.scenes().data_root() / "scenes", files, seen, 0);
    resolve_all(files);
    return scene;
}

void build_objects(World& world, Scene& scene, const json& objects, const std::string& file_label) {
    // Build off-stage, so that no hook runs before every field and reference is set.
    Scene staging(world, "staging");
    std::vector<std::unique_ptr<FileContext>> files;
    files.push_back(std::make_unique<FileContext>(FileContext{file_label, FieldReader(nullptr, world.assets(), file_label)}));
    if (!objects.is_array()) fail(*files.back(), "", "expected a list of objects");
    for (std::size_t i = 0; i < objects.size(); ++i)
        build_object(*files.back(), staging, nullptr, objects[i], "/" + std::to_string(i));
    resolve_all(files);
    while (!staging.roots().empty()) scene.adopt_root(staging.release_root(*staging.roots().front()));
}

}  // namespace dh
