#pragma once
// Sound synthesis from small recipes: layers of tones, partials, noise and pulse trains shaped by
// envelopes, filters and effects, placed in time, repeated with seeded variation or played as
// notes. A recipe renders to the same samples on every run. docs/audio.md describes the format.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace dh {

class AudioClip;
class SoundCache;

/// A rendered recipe: mono samples in -1..1 at `rate`, and whether it was made to loop.
struct SynthResult {
    std::vector<float> samples;
    int rate = 48000;
    bool loops = false;
};

/// Renders a recipe; throws AssetError "<where>: <json pointer>: <problem>" on a bad recipe.
SynthResult synthesize(const nlohmann::json& recipe, const std::string& where);
/// The same, as a 16-bit mono clip; with a cache, a recipe rendered before by this build is read
/// back instead.
std::shared_ptr<AudioClip> synthesize_clip(const nlohmann::json& recipe, const std::string& where,
                                           const SoundCache* cache = nullptr);

}  // namespace dh
