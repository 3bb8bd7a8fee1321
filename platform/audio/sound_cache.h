#pragma once
// Rendered recipes kept on disk between launches, so a long sound (the menu music) is
// synthesised once per build of the game instead of at every start. A file holds one recipe's
// text and 16-bit samples, named by the recipe's hash and by the synthesiser that rendered it
// (the game's build), so builds of the game on one machine keep their entries side by side. An
// entry is used only when its recipe, its synthesiser and the checksum of what it holds all
// match; anything else is a miss and is rendered again. Writes go to a temporary file renamed
// into place, so a crash or a second game never leaves a half-written entry. Each store keeps
// the folder within a size and drops entries unused for a long time, least recently used first.

#include <chrono>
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
    /// How much the folder keeps, over every build's entries.
    struct Limits {
        std::uintmax_t max_bytes = 256ull << 20;
        /// Entries not used for this long are removed.
        std::chrono::hours max_age{24 * 30};
    };

    /// The user's cache folder for sounds: $XDG_CACHE_HOME/dreadhouse/sounds, else
    /// ~/.cache/dreadhouse/sounds; empty when neither variable is set.
    static std::filesystem::path default_folder();
    /// Tells this build's synthesiser from another's: the executable's build id, else its size and
    /// modification time.
    static std::uint64_t this_build();

    explicit SoundCache(std::filesystem::path folder) : SoundCache(std::move(folder), this_build(), Limits{}) {}
    /// `synthesiser` names what renders the recipes (this build's, unless a test stands in another).
    SoundCache(std::filesystem::path folder, std::uint64_t synthesiser, Limits limits)
        : folder_(std::move(folder)), synthesiser_(synthesiser), limits_(limits) {}
    /// False without a folder: nothing is kept.
    bool enabled() const { return !folder_.empty(); }

    /// The recipe as this build rendered it before; a use counts as recent for the size and age limits.
    std::optional<CachedSound> find(const nlohmann::json& recipe) const;
    /// Best effort: a folder that cannot be written keeps nothing.
    void store(const nlohmann::json& recipe, const CachedSound& sound) const;
    /// The file that holds (or would hold) the recipe's entry.
    std::filesystem::path file_for(const nlohmann::json& recipe) const;

private:
    /// Removes old temporary files, entries past the age limit, then the least recently used
    /// until the folder fits its size; `keep` stays.
    void trim(const std::filesystem::path& keep) const;

    std::filesystem::path folder_;
    std::uint64_t synthesiser_;
    Limits limits_;
};

}  // namespace dh
