/*
 * Holds a material's named colours and textures and builds materials from JSON. load_material
 * accepts a file path or an inline object and hands the parsed description to material_from, which
 * checks each key before using it and stores the results through the same setters other code uses.
 * Problems with the description are thrown as AssetError, prefixed with the file path or "inline
 * material", and the partly built material is dropped.
 */
#include "platform/render/material.h"


#include <cmath>

#include "platform/scene/fields.h"

namespace dh {

namespace {
float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
}  // namespace

Vec4 to_linear(Color c) { return {srgb_to_linear(c.r), srgb_to_linear(c.g), srgb_to_linear(c.b), c.a}; }

// An unset name reads as opaque white; has_color tells that apart from a white that was set.
Color Material::get_color(std::string_view name) const {
    auto it = colors_.find(name);
    return it != colors_.end() ? it->second : Color{1, 1, 1, 1};
}

void Material::set_color(std::string_view name, Color c) {
    auto it = colors_.find(name);
    if (it != colors_.end()) it->second = c;
    else colors_.emplace(std::string(name), c);
}

bool Material::has_color(std::string_view name) const { return colors_.find(name) != colors_.end(); }

// Adds a default slot when the name is new, so merely asking changes the material. find_texture
// looks without adding and returns null instead.
TextureSlot& Material::texture_slot(std::string_view name) {
    auto it = textures_.find(name);
    if (it == textures_.end()) it = textures_.emplace(std::string(name), TextureSlot{}).first;
    return it->second;
}

const TextureSlot* Material::find_texture(std::string_view name) const {
    auto it = textures_.find(name);
    return it != textures_.end() ? &it->second : nullptr;
}

// Later changes to the copy's colours and slots leave the original alone. The suffix is added on
// each call, so a clone of a clone carries it twice.
std::shared_ptr<Material> Material::clone() const {
    auto m = std::make_shared<Material>(*this);
    m->set_name(name_ + " (instance)");
    return m;
}

// Quoted in error messages; it must be kept in step with the kinds compared in material_from.
const char* Material::kind_names() { return "lit, unlit, transparent, sky"; }

namespace {

/// Colours as scene fields write them: [r, g, b], [r, g, b, a], "#rrggbb" or "#rrggbbaa".
Color read_color(const nlohmann::json& c, AssetLibrary& assets, const std::string& where, const std::string& key) {
    Color out;
    FieldReader reader(nullptr, assets, where);
    try {
        FieldCodec<Color>::read(c, out, reader);
    } catch (const FieldError& e) {
        throw AssetError(where + ": colour \"" + key + "\": " + e.message);
    }
    return out;
}

Vec2 read_vec2(const nlohmann::json& v, const std::string& where, const std::string& what) {
    Vec2 out;
    try {
        // Writes two floats starting at x, which relies on Vec2 holding x and y side by side.
        read_floats(v, &out.x, 2, "[u, v]");
    } catch (const FieldError& e) {
        throw AssetError(where + ": " + what + ": " + e.message);
    }
    return out;
}

std::shared_ptr<Material> material_from(const nlohmann::json& j, AssetLibrary& assets, const std::string& where,
                                        const std::string& name) {
    if (!j.is_object()) throw AssetError(where + ": a material must be a JSON object");
    // A misspelt key is an error rather than being silently ignored. A new key must be added here,
    // in the message below and where the values are read.
    static const char* kKeys[] = {"kind", "colors", "textures", "order", "depth_test", "fog", "blend", "cull", "name"};
    for (auto& [k, v] : j.items()) {
        bool ok = false;
        for (const char* key : kKeys) ok = ok || k == key;
        if (!ok)
            throw AssetError(where + ": unknown key \"" + k +
                             "\" (expected kind, colors, textures, order, depth_test, fog, blend, cull, name)");
    }
    if (!j.contains("kind") || !j["kind"].is_string())
        throw AssetError(where + ": a material needs \"kind\" (" + Material::kind_names() + ")");
    std::string kind = j["kind"].get<std::string>();
    MaterialKind mk;
    if (kind == "lit") mk = MaterialKind::Lit;
    else if (kind == "unlit") mk = MaterialKind::Unlit;
    else if (kind == "transparent") mk = MaterialKind::Transparent;
    else if (kind == "sky") mk = MaterialKind::Sky;
    else throw AssetError(where + ": unknown material kind \"" + kind + "\" (kinds: " + Material::kind_names() + ")");
    if (j.contains("name") && !j["name"].is_string()) throw AssetError(where + ": \"name\" must be a string");
    // The caller's name is only the fallback for a description without its own.
    auto m = std::make_shared<Material>(mk, j.value("name", name));
    // Set before the colours are read, so that a "_Tint" in the description replaces it. Without
    // this, get_color would give white for a sky that names none.
    if (mk == MaterialKind::Sky) m->set_color("_Tint", {0.5f, 0.5f, 0.5f, 0.5f});
    if (j.contains("colors")) {
        if (!j["colors"].is_object()) throw AssetError(where + ": \"colors\" must map property names to colours");
        for (auto& [k, v] : j["colors"].items()) m->set_color(k, read_color(v, assets, where, k));
    }
    if (j.contains("textures")) {
        if (!j["textures"].is_object()) throw AssetError(where + ": \"textures\" must map property names to textures");
        for (auto& [k, v] : j["textures"].items()) {
            TextureSlot& slot = m->texture_slot(k);
            // A texture comes in two forms: the bare value, passed to the loader as it is, or an
            // object with a "texture" key, which may add offset and scale. An object without that
            // key counts as the bare form, so the loader judges its keys.
            nlohmann::json tex = v;
            if (v.is_object() && v.contains("texture")) {
                for (auto& [sk, sv] : v.items())
                    if (sk != "texture" && sk != "offset" && sk != "scale")
                        throw AssetError(where + ": texture \"" + k + "\": unknown key \"" + sk + "\" (expected texture, offset, scale)");
                tex = v["texture"];
                if (v.contains("offset")) slot.offset = read_vec2(v["offset"], where, "offset of \"" + k + "\"");
                if (v.contains("scale")) slot.scale = read_vec2(v["scale"], where, "scale of \"" + k + "\"");
            }
            try {
                // The loader's error does not know which property asked for the texture, so the
                // name is added on the way out.
                slot.texture = assets.load<Texture>(tex);
            } catch (const AssetError& e) {
                throw AssetError(where + ": texture \"" + k + "\": " + e.what());
            }
        }
    }
    // A missing key leaves the target untouched, so the Material's own default stands.
    auto flag = [&](const char* key, bool& out) {
        if (!j.contains(key)) return;
        if (!j[key].is_boolean()) throw AssetError(where + ": \"" + key + "\" must be true or false");
        out = j[key].get<bool>();
    };
    flag("depth_test", m->depth_test);
    flag("fog", m->fog);
    if (j.contains("order")) {
        // Checked before the conversion, because get<int> would quietly cut a fraction such as 2.5
        // down to 2.
        if (std::string why = integer_problem(j["order"], -1'000'000, 1'000'000); !why.empty())
            throw AssetError(where + ": \"order\": " + why);
        m->order = j["order"].get<int>();
    }
    if (j.contains("blend")) {
        // A value that is not a string ends in the same error as an unknown word, instead of a
        // JSON type exception. "cull" below works the same way.
        std::string b = j["blend"].is_string() ? j["blend"].get<std::string>() : "";
        if (b != "alpha" && b != "additive") throw AssetError(where + ": \"blend\" must be \"alpha\" or \"additive\"");
        m->blend = b == "alpha" ? BlendMode::Alpha : BlendMode::Additive;
    }
    if (j.contains("cull")) {
        std::string c = j["cull"].is_string() ? j["cull"].get<std::string>() : "";
        if (c != "back" && c != "front" && c != "off") throw AssetError(where + ": \"cull\" must be \"back\", \"front\" or \"off\"");
        m->cull = c == "back" ? CullMode::Back : c == "front" ? CullMode::Front : CullMode::Off;
    }
    return m;
}

}  // namespace

std::shared_ptr<Material> load_material(const nlohmann::json& value, AssetLibrary& assets) {
    if (value.is_string()) {
        std::string path = value.get<std::string>();
        // The file name without its last extension becomes the default name: "props/lamp.json"
        // gives "lamp". Errors still quote the full path.
        std::string stem = std::filesystem::path(path).stem().string();
        return material_from(assets.read_json(path), assets, path, stem);
    }
    if (value.is_object()) return material_from(value, assets, "inline material", "material");
    throw AssetError("a material is a material file path or an inline {\"kind\": ...} description");
}

}  // namespace dh
