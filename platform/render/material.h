#pragma once
// A material: how a surface is drawn (its kind), named colour properties ("_Color",
// "_TintColor", "_Tint", any other name a scene uses) and named textures with an offset and a
// scale each. Colours are written as a colour picker shows them (sRGB); the renderer converts
// them to linear light.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/base/math.h"
#include "platform/render/texture.h"
#include "platform/scene/assets.h"

namespace dh {

/// A colour as written (sRGB) in linear light; alpha unchanged. Shaders output linear colour.
Vec4 to_linear(Color c);

/// How a material is drawn.
enum class MaterialKind {
    Lit,          ///< opaque, lit per pixel: "_Color" x "_MainTex" (+ "_EmissionColor" x "_EmissionMap"), "_BumpMap";
                  ///< a highlight from "_MetallicRoughness" (raw: metallic r, roughness g) x "_MetallicGlossMap"
    Unlit,        ///< opaque, unlit: "_Color" x "_MainTex"
    Transparent,  ///< blended, unlit: "_TintColor" x "_Color" x "_MainTex"; alpha sets opacity
    Sky,          ///< the background: "_Tint" x 2 x "_MainTex" (a panorama) or a plain gradient
};

/// A texture in a material slot, with its texture-coordinate offset and scale.
struct TextureSlot {
    std::shared_ptr<Texture> texture;
    Vec2 offset{0};
    Vec2 scale{1};
};

enum class BlendMode { Alpha, Additive };
enum class CullMode { Back, Front, Off };

class Material : public Asset {
public:
    static constexpr const char* kAssetKind = "material";

    explicit Material(MaterialKind kind = MaterialKind::Lit, std::string name = "material")
        : kind_(kind), name_(std::move(name)) {}

    MaterialKind kind() const { return kind_; }
    void set_kind(MaterialKind k) { kind_ = k; }
    const std::string& name() const { return name_; }
    void set_name(std::string n) { name_ = std::move(n); }

    /// The colour property `name`; white when the material has none of that name.
    Color get_color(std::string_view name) const;
    /// Sets (or adds) the colour property `name`.
    void set_color(std::string_view name, Color c);
    bool has_color(std::string_view name) const;
    const std::map<std::string, Color, std::less<>>& colors() const { return colors_; }

    /// The texture slot `name` ("_MainTex" is the one the shaders sample); added when missing.
    TextureSlot& texture_slot(std::string_view name);
    /// The texture slot `name`, or nullptr.
    const TextureSlot* find_texture(std::string_view name) const;
    void set_texture(std::string_view name, std::shared_ptr<Texture> t) { texture_slot(name).texture = std::move(t); }
    void set_texture_offset(std::string_view name, Vec2 offset) { texture_slot(name).offset = offset; }
    void set_texture_scale(std::string_view name, Vec2 scale) { texture_slot(name).scale = scale; }
    const std::map<std::string, TextureSlot, std::less<>>& textures() const { return textures_; }

    /// Draw order among transparent materials: lower first; equal orders go far to near.
    int order = 0;
    /// Transparent materials test depth unless this is false (overlays that must stay on top).
    bool depth_test = true;
    /// Whether global fog applies.
    bool fog = true;
    BlendMode blend = BlendMode::Alpha;
    CullMode cull = CullMode::Back;

    /// A copy of this material: a renderer's own instance.
    std::shared_ptr<Material> clone() const;

    /// Kind names as material files write them, comma-separated.
    static const char* kind_names();

private:
    MaterialKind kind_;
    std::string name_;
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, TextureSlot, std::less<>> textures_;
};

/// The asset loader: a material file path ("materials/x.json") or an inline description
/// {"kind": "lit", "colors": {"_Color": [r, g, b, a]}, "textures": {"_MainTex": TEXTURE or
/// {"texture": TEXTURE, "offset": [u, v], "scale": [u, v]}}, "order": n, "depth_test": bool,
/// "fog": bool, "blend": "alpha"|"additive", "cull": "back"|"front"|"off"}.
std::shared_ptr<Material> load_material(const nlohmann::json& value, AssetLibrary& assets);

}  // namespace dh
