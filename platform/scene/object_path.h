#pragma once
// The one object-path rule, used by scene files, variants, prefabs, references, the world's
// lookups and the tests:
//
//   "A/B/C"   from a root of the scope: the first root named A under which B/C exists
//   "/A/B/C"  the same (a leading "/" is allowed and changes nothing)
//   "./B/C"   under the object the path is read for; "." is that object itself
//
// Empty steps ("A//B", a trailing "/") are skipped. The scope is a scene's roots, or inside a
// prefab instance the instance's own objects, so references in a prefab stay in its instance.

#include <memory>
#include <string_view>
#include <vector>

namespace dh {

class SceneObject;

using ObjectList = std::vector<std::unique_ptr<SceneObject>>;

/// The descendant of `from` at the child path "a/b/c" (empty steps skipped; "" is `from`).
SceneObject* find_child_path(const SceneObject& from, std::string_view path);

/// The object at `path` in `scope` (see above); `from` is the object "./" and "." start at, null
/// when there is none. `accept`, when given, filters the candidates (the world's lookups take
/// active objects only). Null when nothing matches.
SceneObject* find_object_path(const ObjectList& scope, std::string_view path, const SceneObject* from = nullptr,
                              bool (*accept)(const SceneObject&) = nullptr);

}  // namespace dh
