#pragma once
// Rendered recipes kept on disk between launches, so a long sound (the menu music) is
// synthesised once per build of the game instead of at every start. A file holds one recipe's
// 16-bit samples under the recipe's hash; it is used only when the recipe and the game's build
// both match, and replaced otherwise. Writes go to a temporary file renamed into place, so a
// crash or a second game never leaves a half-written entry. Every failure is a cache miss.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace dh {

struct CachedSound {
    std::vector<std::int16_t> samples;  // mono
    int rate = 0;
};

class SoundCache {
public:
    /// The user's cache folder for sounds: $XDG_CACHE_HOME/dreadhouse/sounds, else
    /// ~/.cache/dreadhouse/sounds; empty when neither variable is set.
    static std::filesystem::path default_folder();

    explicit SoundCache(std::filesystem::path folder) : folder_(std::move(folder)) {}
    /// False without a folder: nothing is kept.
    bool enabled() const { return !folder_.empty(); }

    std::optional<CachedSound> find(const nlohmann::json& recipe) const;
    /// Best effort: a folder that cannot be written keeps nothing.
    void store(const nlohmann::json& recipe, const CachedSound& sound) const;

private:
    std::filesystem::path file_for(std::uint64_t key) const;
    std::filesystem::path folder_;
};

}  // namespace dh
