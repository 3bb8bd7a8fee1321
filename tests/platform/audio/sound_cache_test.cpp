// The sound cache: a recipe rendered once is read back whole and unchanged; anything else found
// on disk (another recipe, a cut or foreign file, a folder that cannot be written) is a miss.

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "platform/audio/audio_clip.h"
#include "platform/audio/sound_cache.h"
#include "platform/audio/synth.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

const nlohmann::json kRecipe = nlohmann::json::parse(
    R"({"length": 0.25, "seed": 7, "layers": [{"type": "tone", "wave": "saw", "freq": 220, "gain": 0.5},
        {"type": "noise", "color": "pink", "gain": 0.2}], "effects": [{"type": "reverb", "size": 0.5, "mix": 0.3}]})");

/// The only entry of the cache folder.
std::filesystem::path only_entry(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::filesystem::path{} : files[0];
}

TEST(SoundCache, ARenderedRecipeIsReadBackAsTheSameSamples) {
    TempDir dir;
    SoundCache cache(dir.path() / "sounds");
    const auto plain = synthesize_clip(kRecipe, "recipe");
    EXPECT_FALSE(cache.find(kRecipe));
    const auto first = synthesize_clip(kRecipe, "recipe", &cache);  // renders and keeps it
    const auto hit = cache.find(kRecipe);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->samples, plain->samples());
    EXPECT_EQ(hit->rate, plain->sample_rate());
    const auto second = synthesize_clip(kRecipe, "recipe", &cache);  // read back
    EXPECT_EQ(first->samples(), plain->samples());
    EXPECT_EQ(second->samples(), plain->samples());
    EXPECT_EQ(second->channels(), 1);

    nlohmann::json other = kRecipe;
    other["seed"] = 8;
    EXPECT_FALSE(cache.find(other));
}

TEST(SoundCache, ACutOrForeignEntryIsAMissAndIsReplaced) {
    TempDir dir;
    SoundCache cache(dir.path());
    const auto plain = synthesize_clip(kRecipe, "recipe");
    synthesize_clip(kRecipe, "recipe", &cache);
    const std::filesystem::path entry = only_entry(dir.path());
    const auto size = std::filesystem::file_size(entry);
    const std::vector<std::pair<const char*, std::function<void()>>> damages = {
        {"cut short", [&] { std::filesystem::resize_file(entry, size - 2); }},
        {"longer", [&] { std::filesystem::resize_file(entry, size + 2); }},
        {"header only", [&] { std::filesystem::resize_file(entry, 40); }},
        {"foreign", [&] { std::ofstream(entry, std::ios::binary) << "not a sound at all"; }},
        {"empty", [&] { std::ofstream(entry, std::ios::binary | std::ios::trunc); }},
    };
    for (const auto& [what, damage] : damages) {
        SCOPED_TRACE(what);
        damage();
        EXPECT_FALSE(cache.find(kRecipe));
        EXPECT_EQ(synthesize_clip(kRecipe, "recipe", &cache)->samples(), plain->samples());
        EXPECT_TRUE(cache.find(kRecipe));  // rendered again and kept whole
        EXPECT_EQ(only_entry(dir.path()), entry);  // no temporary file left beside it
    }
}

TEST(SoundCache, AFolderThatCannotBeWrittenKeepsNothing) {
    TempDir dir;
    std::ofstream(dir.path() / "blocker") << "a file where the folder should be";
    for (const std::filesystem::path& folder : {dir.path() / "blocker", dir.path() / "blocker" / "sounds",
                                                std::filesystem::path{}}) {
        SCOPED_TRACE(folder.string());
        SoundCache cache(folder);
        EXPECT_EQ(synthesize_clip(kRecipe, "recipe", &cache)->samples(), synthesize_clip(kRecipe, "recipe")->samples());
        EXPECT_FALSE(cache.find(kRecipe));
    }
}

TEST(SoundCache, ABadRecipeStillFailsWithItsError) {
    TempDir dir;
    SoundCache cache(dir.path());
    const auto bad = nlohmann::json::parse(R"({"length": 1, "layers": [{"type": "tone", "wave": "kazoo"}]})");
    EXPECT_THROW(synthesize_clip(bad, "bad.json", &cache), AssetError);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace dh::test
