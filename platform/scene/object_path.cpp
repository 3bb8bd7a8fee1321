/*
 * Finds scene objects by walking child names along a slash-separated path. The scope lookup
 * chooses the start, either the given object or a root matching the first step, and hands the
 * remaining steps to the child walk. A miss gives null.
 */
#include "platform/scene/object_path.h"

#include "platform/scene/object.h"

namespace dh {

SceneObject* find_child_path(const SceneObject& from, std::string_view path) {
    const SceneObject* at = &from;
    while (at && !path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) continue;
        const SceneObject* next = nullptr;
        // The first child of that name is final: if a later step fails, a sibling with the same
        // name is not tried.
        for (const auto& c : at->children())
            if (c->name() == part) { next = c.get(); break; }
        at = next;
    }
    return const_cast<SceneObject*>(at);
}

SceneObject* find_object_path(const ObjectList& scope, std::string_view path, const SceneObject* from,
                              bool (*accept)(const SceneObject&)) {
    auto ok = [&](SceneObject* o) { return o && (!accept || accept(*o)); };
    if (path == "." || path.starts_with("./")) {
        if (!from) return nullptr;
        // "./B" leaves "/B", whose empty first step is skipped; "." leaves "", which is `from`
        // itself.
        SceneObject* o = find_child_path(*from, path.substr(1));
        return ok(o) ? o : nullptr;
    }
    while (path.starts_with("/")) path.remove_prefix(1);
    if (path.empty()) return nullptr;
    std::size_t slash = path.find('/');
    std::string_view root = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (const auto& r : scope) {
        if (r->name() != root) continue;
        // A miss or a rejected candidate moves on to the next root of that name.
        SceneObject* o = find_child_path(*r, rest);
        if (ok(o)) return o;
    }
    return nullptr;
}

}  // namespace dh
