// The sound cache: a recipe rendered once is read back whole and unchanged; anything else found
// on disk (another recipe, another build's rendering, a cut, damaged or foreign file, a folder
// that cannot be written) is a miss. Builds keep their entries side by side, and the folder keeps
// within its size and age, least recently used first.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "platform/audio/audio_clip.h"
#include "platform/audio/sound_cache.h"
#include "platform/audio/synth.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

// The tests drive SoundCache both directly, through find and store, and through synthesize_clip
// with a cache passed in, which looks the recipe up, renders it on a miss and keeps the result.
// Each test works in a temporary folder of its own, so it can count and compare the files left
// there. This recipe is the common key, and variants that differ only in the seed stand for other
// sounds. Age is simulated by moving file times back instead of waiting, so the order of storing,
// ageing and finding matters.
const nlohmann::json kRecipe = nlohmann::json::parse(
    R"({"length": 0.25, "seed": 7, "layers": [{"type": "tone", "wave": "saw", "freq": 220, "gain": 0.5},
        {"type": "noise", "color": "pink", "gain": 0.2}], "effects": [{"type": "reverb", "size": 0.5, "mix": 0.3}]})");

/// The only entry of the cache folder.
std::filesystem::path only_entry(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
    // This check does not end the function, so the return below still has to cope with an empty
    // folder.
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::filesystem::path{} : files[0];
}

// Flipping one bit guarantees a different byte while the file keeps its length, so a check of the
// size alone would not notice.
void flip_byte(const std::filesystem::path& file, std::uintmax_t at) {
    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
    f.seekg(static_cast<std::streamoff>(at));
    const char c = static_cast<char>(f.get() ^ 0x10);
    // get() has moved the position one byte on, and a file stream needs a seek between reading and
    // writing.
    f.seekp(static_cast<std::streamoff>(at));
    f.put(c);
}

// Sorted because directory iteration has no fixed order and callers compare whole lists.
std::vector<std::filesystem::path> entries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Single-digit seeds keep the recipe's text the same length, so entries holding the same samples
// take the same space.
nlohmann::json seeded(int seed) {
    nlohmann::json r = kRecipe;
    r["seed"] = seed;
    return r;
}

// Sets the last write time, which the tests below expect the cache to take as the time of last
// use.
void age(const std::filesystem::path& file, std::chrono::hours by) {
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - by);
}

TEST(SoundCache, ARenderedRecipeIsReadBackAsTheSameSamples) {
    TempDir dir;
    SoundCache cache(dir.path() / "sounds");
    // Rendered without a cache, as the reference for both the stored and the read-back samples.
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
    // Taken while the entry is whole; the damages below capture it by reference and count their
    // offsets from it.
    const auto size = std::filesystem::file_size(entry);
    // Samples take two bytes, so cutting or adding two leaves a whole number of them and only the
    // length is wrong. Offset 40 lies within the first 48 bytes, offset 50 just after them, and
    // size - 3 in the last sample but one.
    const std::vector<std::pair<const char*, std::function<void()>>> damages = {
        {"cut short", [&] { std::filesystem::resize_file(entry, size - 2); }},
        {"longer", [&] { std::filesystem::resize_file(entry, size + 2); }},
        {"header only", [&] { std::filesystem::resize_file(entry, 48); }},
        {"a sample changed", [&] { flip_byte(entry, size - 3); }},
        {"the recipe's text changed", [&] { flip_byte(entry, 50); }},
        {"the checksum changed", [&] { flip_byte(entry, 40); }},
        {"foreign", [&] { std::ofstream(entry, std::ios::binary) << "not a sound at all"; }},
        {"empty", [&] { std::ofstream(entry, std::ios::binary | std::ios::trunc); }},
    };
    // Each pass ends with the entry rendered again, so every damage starts from a whole file.
    for (const auto& [what, damage] : damages) {
        SCOPED_TRACE(what);
        damage();
        EXPECT_FALSE(cache.find(kRecipe));
        EXPECT_EQ(synthesize_clip(kRecipe, "recipe", &cache)->samples(), plain->samples());
        EXPECT_TRUE(cache.find(kRecipe));  // rendered again and kept whole
        EXPECT_EQ(only_entry(dir.path()), entry);  // no temporary file left beside it
    }
}

TEST(SoundCache, TwoBuildsKeepTheirEntriesSideBySide) {
    TempDir dir;
    const SoundCache older(dir.path(), 1, {}), newer(dir.path(), 2, {});
    const CachedSound a{{1, 2, 3}, 48000}, b{{4, 5, 6, 7}, 48000};
    older.store(kRecipe, a);
    EXPECT_FALSE(newer.find(kRecipe));  // another synthesiser's rendering is not this build's
    newer.store(kRecipe, b);
    EXPECT_EQ(entries(dir.path()).size(), 2u);
    EXPECT_NE(older.file_for(kRecipe), newer.file_for(kRecipe));
    ASSERT_TRUE(older.find(kRecipe));
    ASSERT_TRUE(newer.find(kRecipe));
    EXPECT_EQ(older.find(kRecipe)->samples, a.samples);
    EXPECT_EQ(newer.find(kRecipe)->samples, b.samples);
    // An entry renamed to another build's name still says whose it is.
    std::filesystem::remove(newer.file_for(kRecipe));
    // copy_file throws if the target exists, hence the removal before it.
    std::filesystem::copy_file(older.file_for(kRecipe), newer.file_for(kRecipe));
    EXPECT_FALSE(newer.find(kRecipe));
}

TEST(SoundCache, TheFolderKeepsWithinItsSizeAndAgeLeastRecentlyUsedFirst) {
    TempDir dir;
    const CachedSound sound{std::vector<std::int16_t>(1000, 9), 48000};
    const SoundCache probe(dir.path(), 1, {});
    probe.store(seeded(0), sound);
    const std::uintmax_t entry = std::filesystem::file_size(probe.file_for(seeded(0)));
    // Only its size was wanted; left in place, it would take up room in the count below.
    std::filesystem::remove(probe.file_for(seeded(0)));

    SoundCache::Limits limits;
    // Room for exactly three equal entries, so a fourth must push one out.
    limits.max_bytes = entry * 3;
    limits.max_age = std::chrono::hours(24);
    // Two builds share the folder, and a store by one can remove the other's entry.
    const SoundCache cache(dir.path(), 1, limits), other_build(dir.path(), 2, limits);
    cache.store(seeded(1), sound);
    other_build.store(seeded(2), sound);
    cache.store(seeded(3), sound);
    // Ages of 3, 2 and 1 hours give a clear order and stay under the 24-hour limit, so only size
    // can force a removal.
    age(cache.file_for(seeded(1)), std::chrono::hours(3));
    age(other_build.file_for(seeded(2)), std::chrono::hours(2));
    age(cache.file_for(seeded(3)), std::chrono::hours(1));
    EXPECT_TRUE(cache.find(seeded(1)));  // the oldest, used again: now the most recent
    cache.store(seeded(4), sound);       // one too many: the least recently used goes
    EXPECT_FALSE(other_build.find(seeded(2)));
    // These finds also count as uses, so seed 3 has to be aged after them.
    for (int seed : {1, 3, 4}) EXPECT_TRUE(cache.find(seeded(seed))) << seed;
    EXPECT_EQ(entries(dir.path()).size(), 3u);

    // Unused past the age limit: gone at the next store, whatever room is left.
    age(cache.file_for(seeded(3)), std::chrono::hours(25));
    // With seed 4 gone, storing seed 5 makes three entries again, which fit, so it is age that
    // removes seed 3.
    std::filesystem::remove(cache.file_for(seeded(4)));
    // A dead writer's temporary file goes; one being written (recent) stays.
    const auto dead = dir.path() / "0000000000000001-0000000000000001.pcm.tmp.1";
    const auto writing = dir.path() / "0000000000000002-0000000000000001.pcm.tmp.2";
    std::ofstream(dead) << "half";
    std::ofstream(writing) << "half";
    age(dead, std::chrono::hours(2));
    cache.store(seeded(5), sound);
    // Sorted like the result of entries(), since the order of the names is not known here.
    std::vector<std::filesystem::path> left{cache.file_for(seeded(1)), writing, cache.file_for(seeded(5))};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(entries(dir.path()), left);
}

TEST(SoundCache, AFolderThatCannotBeWrittenKeepsNothing) {
    TempDir dir;
    std::ofstream(dir.path() / "blocker") << "a file where the folder should be";
    // A plain file in the folder's place, a folder beneath a plain file, and an empty path.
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
    // The failed rendering must leave neither an entry nor a temporary file.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace dh::test
