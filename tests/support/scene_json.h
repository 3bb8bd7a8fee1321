#pragma once
// Fixture builders: scene data as JSON values in the scene format's own shape, instead of JSON
// glued together from strings. Numbers keep their exact value; a typo is a compile error or a
// load error, never a malformed document.
//
//   tw.load(scene({object("Floor", {component("BoxCollider", {{"size", vec3({100, 1, 100})}})},
//                         {{"position", vec3({0, -0.5f, 0})}})}));

#include <string>

#include <nlohmann/json.hpp>

#include "platform/base/math.h"

namespace dh::test {

/// [x, y, z].
inline nlohmann::json vec3(Vec3 v) { return nlohmann::json::array({v.x, v.y, v.z}); }

/// {"type": type, ...fields}.
inline nlohmann::json component(const std::string& type, nlohmann::json fields = nlohmann::json::object()) {
    fields["type"] = type;
    return fields;
}

/// {"name": name, "components": [...], ...more} ("position", "rotation", "tag", "children", ...).
inline nlohmann::json object(const std::string& name, nlohmann::json components = nlohmann::json::array(),
                             nlohmann::json more = nlohmann::json::object()) {
    more["name"] = name;
    if (!components.empty()) more["components"] = std::move(components);
    return more;
}

/// {"objects": [...]}.
inline nlohmann::json scene(nlohmann::json objects) { return {{"objects", std::move(objects)}}; }

/// One entry of a variant's "add": the object under `parent` (null: at the root).
inline nlohmann::json addition(nlohmann::json parent, nlohmann::json object) {
    return {{"parent", std::move(parent)}, {"object", std::move(object)}};
}

/// One entry of a variant's "set": fields of the first component `kind` of the object at `path`.
inline nlohmann::json change(const std::string& path, const std::string& kind, nlohmann::json fields) {
    return {{"object", path}, {"component", kind}, {"fields", std::move(fields)}};
}

/// A variant of a scene file: {"base": file, "add": [additions], "set": [changes]}.
inline nlohmann::json variant(const std::string& base, nlohmann::json add = nlohmann::json::array(),
                              nlohmann::json set = nlohmann::json::array()) {
    nlohmann::json v{{"base", base}};
    if (!add.empty()) v["add"] = std::move(add);
    if (!set.empty()) v["set"] = std::move(set);
    return v;
}

}  // namespace dh::test
