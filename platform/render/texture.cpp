/*
 * Holds RGBA pixel data and makes it in three ways: from given bytes, from a procedural pattern,
 * or from an image file. load_texture() is the entry for scene data: it checks the JSON, picks the
 * file or the procedural path, then applies the sampling settings on top of what that path chose.
 * Both paths end in the Texture constructor, so set_pixels() checks the size of each image. The
 * patterns are built from hashed noise that depends only on position and seed, so the same
 * arguments give the same pixels and rows can be filled on two threads.
 */
#include "platform/render/texture.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include <stb/stb_image.h>

#include "platform/base/background.h"

namespace dh {

Texture::Texture(int width, int height, std::vector<std::uint8_t> pixels) {
    set_pixels(width, height, std::move(pixels));
}

void Texture::set_pixels(int width, int height, std::vector<std::uint8_t> pixels) {
    // The sign tests come first because a negative side would turn into a huge unsigned number in
    // the product, and the cast makes the product size_t rather than int. Throwing before any
    // member changes leaves the previous image intact.
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height * 4)
        throw std::invalid_argument("texture: " + std::to_string(pixels.size()) + " bytes do not make " +
                                    std::to_string(width) + "x" + std::to_string(height) + " RGBA pixels");
    width_ = width;
    height_ = height;
    pixels_ = std::move(pixels);
    // Goes up on each successful replacement, so a holder of an older number can tell that the
    // pixels have changed.
    ++version_;
}

// Coordinates outside the image repeat, whatever the wrap setting says. The second modulo handles
// negatives: for width 4, x = -1 gives -1, then 3, then 3. The image must not be empty, since the
// modulo divides by its size.
std::array<std::uint8_t, 4> Texture::pixel(int x, int y) const {
    x = ((x % width_) + width_) % width_;
    y = ((y % height_) + height_) % height_;
    const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

namespace {

// Mixes the position and seed in unsigned arithmetic, where overflow wraps by definition, so the
// result is repeatable.
std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

float hash01(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    // Keeps 24 bits, which a float holds exactly, so the result runs from 0 to 1 with both ends
    // possible.
    return static_cast<float>(hash(x, y, seed) & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

/// Value noise on a lattice of `period` cells that wraps, so the result tiles over [0, 1).
float tiled_noise(float u, float v, int period, std::uint32_t seed) {
    float x = u * static_cast<float>(period), y = v * static_cast<float>(period);
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    auto at = [&](int i, int j) {
        // Wrapping the lattice index is what joins opposite edges: with period 4, u = 0.9 lies
        // between columns 3 and 4, and column 4 reads the value of column 0.
        auto wi = static_cast<std::uint32_t>(((i % period) + period) % period);
        auto wj = static_cast<std::uint32_t>(((j % period) + period) % period);
        return hash01(wi, wj, seed);
    };
    // Smoothstep weights have zero slope at the lattice points, which hides the creases that plain
    // linear blending would show there.
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

/// Sum of octaves of tiled noise, 0..1.
float fractal(float u, float v, int period, std::uint32_t seed, int octaves = 4) {
    // Each octave doubles the lattice and halves the weight. Four octaves weigh 0.5, 0.25, 0.125
    // and 0.0625, and dividing by their sum, 0.9375, brings the result back to 0..1. Doubling a
    // whole period keeps it whole, so each octave still tiles, and the seed step keeps octaves
    // from sharing one pattern.
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * tiled_noise(u, v, period << o, seed + static_cast<std::uint32_t>(o) * 101u);
        norm += amp;
        amp *= 0.5f;
    }
    return sum / norm;
}

Color mix(Color a, Color b, float t) {
    // Callers may pass weights slightly outside 0..1, as the dirt pattern does, and rely on this
    // clamp.
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Clamps before rounding, so a channel outside 0..1 saturates instead of wrapping round in the
// byte.
std::uint8_t byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

const char* Texture::procedural_names() { return "noise, wood, plaster, wallpaper, dirt"; }

// Picks a per-pixel function for the kind, fills the image with it, and wraps the pixels in a
// texture. Colours missing from the list fall back to the kind's own, and a scale of 0 or less
// selects the kind's default period. Bad sizes and unknown kinds throw std::invalid_argument.
std::shared_ptr<Texture> Texture::procedural(const std::string& kind, int size, std::uint32_t seed,
                                             const std::vector<Color>& colors, int scale) {
    // A power of two shares no bit with the number below it: 128 & 127 is 0, while 96 & 95 is 64.
    if (size < 4 || size > 4096 || (size & (size - 1)) != 0)
        throw std::invalid_argument("procedural texture size " + std::to_string(size) +
                                    " must be a power of two from 4 to 4096");
    auto color = [&](std::size_t i, Color fallback) { return i < colors.size() ? colors[i] : fallback; };
    // Two threads may call this at once, so each pattern captures by value and only reads what it
    // captured.
    std::function<Color(float, float, int, int)> fn;
    if (kind == "noise") {
        Color lo = color(0, {0, 0, 0, 1}), hi = color(1, {1, 1, 1, 1});
        fn = [=](float, float, int x, int y) {
            return mix(lo, hi, hash01(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), seed));
        };
    } else if (kind == "wood") {
        Color dark = color(0, {0.30f, 0.18f, 0.09f, 1}), light = color(1, {0.55f, 0.36f, 0.20f, 1});
        int period = scale > 0 ? scale : 4;
        fn = [=](float u, float v, int, int) {
            // Long grain along v, rings bent by noise across u.
            float bend = fractal(u, v * 0.25f, period, seed) * 3.0f;
            // The sine makes period * 3 whole turns across u, 12 for the default period, so the
            // rings meet at the left and right edges. The bend shifts them by up to three turns.
            float rings = 0.5f + 0.5f * std::sin((u * static_cast<float>(period) * 3.0f + bend) * 6.2831853f);
            float grain = tiled_noise(u * 8.0f, v * 0.5f, period * 8, seed + 7) * 0.25f;
            // Rings give at most 0.75 and grain at most 0.25, so the weight stays within 0..1.
            return mix(dark, light, rings * 0.75f + grain);
        };
    } else if (kind == "plaster") {
        Color base = color(0, {0.82f, 0.80f, 0.74f, 1}), shade = color(1, {0.62f, 0.60f, 0.55f, 1});
        int period = scale > 0 ? scale : 8;
        fn = [=](float u, float v, int, int) {
            float n = fractal(u, v, period, seed, 5);
            // Squaring pulls middling noise towards the base colour: n = 0.5 gives a weight of
            // 0.225, so the shade shows mainly at the peaks.
            return mix(base, shade, std::pow(n, 2.0f) * 0.9f);
        };
    } else if (kind == "wallpaper") {
        Color base = color(0, {0.45f, 0.36f, 0.30f, 1}), accent = color(1, {0.62f, 0.52f, 0.40f, 1});
        int stripes = scale > 0 ? scale : 8;
        fn = [=](float u, float v, int, int) {
            float su = u * static_cast<float>(stripes);
            // The stripe covers 0.12 on either side of the middle of its cell, about a quarter of
            // the cell's width.
            float stripe = std::fabs(su - std::floor(su) - 0.5f) < 0.12f ? 1.0f : 0.0f;
            // A small diamond midway between stripes, twice per stripe width in height.
            float fu = su - std::floor(su);
            // Folds the position so that zero falls on the border between two cells: 0.9 becomes
            // -0.1. The two halves of a diamond therefore come from neighbouring cells.
            float cx = fu < 0.5f ? fu : fu - 1.0f;
            float sv = v * static_cast<float>(stripes) * 2.0f;
            float cy = sv - std::floor(sv) - 0.5f;
            float diamond = std::fabs(cx) + std::fabs(cy) < 0.15f ? 1.0f : 0.0f;
            float stain = fractal(u, v, 4, seed) * 0.35f;
            Color c = mix(base, accent, std::max(stripe, diamond));
            // The stain goes at most 0.35 of the way to a darker tone that loses more blue than
            // red, which browns the paper.
            return mix(c, Color{c.r * 0.6f, c.g * 0.55f, c.b * 0.45f, 1}, stain);
        };
    } else if (kind == "dirt") {
        Color soil = color(0, {0.28f, 0.22f, 0.15f, 1}), dry = color(1, {0.45f, 0.38f, 0.28f, 1});
        int period = scale > 0 ? scale : 6;
        fn = [=](float u, float v, int x, int y) {
            float n = fractal(u, v, period, seed, 5);
            // Hashed per pixel rather than per lattice cell, so the specks stay one pixel wide at
            // any scale.
            float speck = hash01(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), seed + 3) * 0.15f;
            // The weight ranges from -0.1 to 1.05, and mix() clamps the ends to pure soil and pure
            // dry colour.
            return mix(soil, dry, n + speck - 0.1f);
        };
    } else {
        throw std::invalid_argument("unknown procedural texture \"" + kind + "\" (kinds: " + procedural_names() + ")");
    }
    std::vector<std::uint8_t> px(static_cast<std::size_t>(size) * size * 4);
    auto rows = [&](int from, int to) {
        for (int y = from; y < to; ++y)
            for (int x = 0; x < size; ++x) {
                // Samples at pixel centres: for size 4, u runs 0.125, 0.375, 0.625, 0.875. It
                // never reaches 1, so the last column does not repeat the first when the texture
                // tiles.
                Color c = fn((static_cast<float>(x) + 0.5f) / static_cast<float>(size),
                             (static_cast<float>(y) + 0.5f) / static_cast<float>(size), x, y);
                std::uint8_t* p = &px[(static_cast<std::size_t>(y) * size + x) * 4];
                p[0] = byte(c.r);
                p[1] = byte(c.g);
                p[2] = byte(c.b);
                p[3] = byte(c.a);
            }
    };
    // Each pixel depends on its place alone: a worker makes the lower half of a large one (the
    // frame loop all of it when no thread can be had).
    std::future<void> lower;
    if (size >= 64) {
        try {
            // The two halves write separate rows of px, so they need no lock. If no thread can be
            // started, the exception is swallowed, the future stays invalid and the call below
            // fills every row.
            lower = run_in_background([&] { rows(size / 2, size); });
        } catch (const std::system_error&) {
        }
    }
    rows(0, lower.valid() ? size / 2 : size);
    // Must come before px is moved away, because the worker writes into it by reference. It also
    // passes on an exception thrown in the worker.
    if (lower.valid()) lower.get();
    auto t = std::make_shared<Texture>(size, size, std::move(px));
    // Keeps the single-pixel grains sharp instead of blending them; a "filter" key in the JSON can
    // still override this.
    if (kind == "noise") t->filter = Filter::Nearest;
    return t;
}

std::shared_ptr<Texture> Texture::solid(Color c) {
    return std::make_shared<Texture>(1, 1, std::vector<std::uint8_t>{byte(c.r), byte(c.g), byte(c.b), byte(c.a)});
}

namespace {

std::shared_ptr<Texture> load_png(const AssetLibrary& assets, const std::string& path) {
    std::vector<unsigned char> bytes = assets.read_bytes(path);
    int w = 0, h = 0, n = 0;
    // stb_image takes the length as an int, so a larger file has to be refused before the casts
    // below.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw AssetError(path + ": the file is too large for an image");
    // The header is checked before decoding: a small file may describe a huge image.
    if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n))
        throw AssetError(path + ": not a readable image (" + std::string(stbi_failure_reason()) + ")");
    if (w > Texture::kMaxSide || h > Texture::kMaxSide)
        throw AssetError(path + ": the image is " + std::to_string(w) + "x" + std::to_string(h) + ", more than " +
                         std::to_string(Texture::kMaxSide) + " on a side");
    // Asking for 4 channels gives RGBA whatever the file stores; n still reports the file's own
    // count, so the copy below uses 4 and not n.
    unsigned char* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (!data) throw AssetError(path + ": not a readable image (" + std::string(stbi_failure_reason()) + ")");
    std::vector<std::uint8_t> px(data, data + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(data);
    return std::make_shared<Texture>(w, h, std::move(px));
}

}  // namespace

// Accepts a bare path, which keeps the default sampling settings, or an object with exactly one of
// "file" and "procedural". Bad values are reported as AssetError, prefixed with the file path or
// the JSON text.
std::shared_ptr<Texture> load_texture(const nlohmann::json& value, AssetLibrary& assets) {
    if (value.is_string()) return load_png(assets, value.get<std::string>());
    if (!value.is_object())
        throw AssetError("a texture is a PNG path, {\"file\": path, ...} or {\"procedural\": kind, ...}");
    const std::string where = value.contains("file") && value["file"].is_string()
                                  ? value["file"].get<std::string>()
                                  : "texture " + value.dump();
    auto need = [&](bool ok, const std::string& what) {
        if (!ok) throw AssetError(where + ": " + what);
    };
    // Unknown keys are refused so that a misspelt setting is reported rather than silently
    // ignored.
    for (auto& [k, v] : value.items())
        need(k == "file" || k == "procedural" || k == "size" || k == "seed" || k == "colors" || k == "scale" ||
                 k == "filter" || k == "wrap" || k == "mipmaps" || k == "srgb",
             "unknown key \"" + k + "\" (expected file or procedural, size, seed, colors, scale, filter, wrap, mipmaps, srgb)");
    need(value.contains("file") != value.contains("procedural"), "give either \"file\" or \"procedural\"");
    std::shared_ptr<Texture> t;
    if (value.contains("file")) {
        need(value["file"].is_string(), "\"file\" must be a path");
        t = load_png(assets, value["file"].get<std::string>());
    } else {
        need(value["procedural"].is_string(), "\"procedural\" must name a kind");
        // Scale 0 stands for "not given" and lets the pattern use its own default; the key itself
        // must be at least 1, so it cannot ask for 0.
        int size = 128, scale = 0;
        std::uint32_t seed = 1;
        if (value.contains("size")) {
            // Checks only the type and range. A size such as 100 passes here, fails the
            // power-of-two test in procedural(), and is turned into an AssetError below.
            need(value["size"].is_number_integer() && integer_problem(value["size"], 1, Texture::kMaxProceduralSide).empty(),
                 "\"size\" must be a whole number from 1 to " + std::to_string(Texture::kMaxProceduralSide));
            size = value["size"].get<int>();
        }
        if (value.contains("scale")) {
            need(value["scale"].is_number_integer() && integer_problem(value["scale"], 1, 1 << 20).empty(),
                 "\"scale\" must be a positive whole number");
            scale = value["scale"].get<int>();
        }
        if (value.contains("seed")) {
            need(value["seed"].is_number_unsigned() && integer_problem(value["seed"], 0, 0xFFFFFFFFll).empty(),
                 "\"seed\" must be a whole number from 0 to 4294967295");
            seed = value["seed"].get<std::uint32_t>();
        }
        std::vector<Color> colors;
        if (value.contains("colors")) {
            need(value["colors"].is_array(), "\"colors\" must be a list of [r, g, b(, a)]");
            for (const auto& c : value["colors"]) {
                need(c.is_array() && (c.size() == 3 || c.size() == 4), "each colour must be [r, g, b] or [r, g, b, a]");
                // Alpha starts at 1, so a three-channel colour is opaque.
                float ch[4] = {0, 0, 0, 1};
                for (std::size_t i = 0; i < c.size(); ++i) {
                    need(c[i].is_number() && finite_problem(c[i], -1e6, 1e6).empty(), "colour channels must be numbers");
                    ch[i] = c[i].get<float>();
                }
                colors.push_back({ch[0], ch[1], ch[2], ch[3]});
            }
        }
        try {
            t = Texture::procedural(value["procedural"].get<std::string>(), size, seed, colors, scale);
        } catch (const std::invalid_argument& e) {
            throw AssetError(where + ": " + e.what());
        }
    }
    // The settings come after creation so that an explicit key wins over what the texture was made
    // with, such as the nearest filter of "noise".
    if (value.contains("filter")) {
        // A value that is not a string becomes empty, which matches neither name and so gets the
        // same message as a wrong word.
        std::string f = value["filter"].is_string() ? value["filter"].get<std::string>() : "";
        need(f == "linear" || f == "nearest", "\"filter\" must be \"linear\" or \"nearest\"");
        t->filter = f == "linear" ? Texture::Filter::Linear : Texture::Filter::Nearest;
    }
    if (value.contains("wrap")) {
        std::string w = value["wrap"].is_string() ? value["wrap"].get<std::string>() : "";
        need(w == "repeat" || w == "clamp", "\"wrap\" must be \"repeat\" or \"clamp\"");
        t->wrap = w == "repeat" ? Texture::Wrap::Repeat : Texture::Wrap::Clamp;
    }
    if (value.contains("mipmaps")) {
        need(value["mipmaps"].is_boolean(), "\"mipmaps\" must be true or false");
        t->mipmaps = value["mipmaps"].get<bool>();
    }
    if (value.contains("srgb")) {
        need(value["srgb"].is_boolean(), "\"srgb\" must be true or false");
        t->srgb = value["srgb"].get<bool>();
    }
    return t;
}

}  // namespace dh
