/*
 * Turns a recipe into a file name and a checked binary entry, and back again. store() writes a
 * fixed header, the recipe's text and the raw samples; find() reads them in the same order and
 * gives up at the first thing that disagrees. Both start from recipe.dump(), so key order and
 * spacing in the source JSON make no difference, while a changed value leads to another entry.
 * File modification times serve as the record of last use: find() refreshes them, and trim(), run
 * at the end of a successful store, reads them.
 */
#include "platform/audio/sound_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dh {

namespace fs = std::filesystem;

namespace {

// Exactly eight characters with no terminator, so it must be compared and copied by size, not as a
// C string.
constexpr char kMagic[8] = {'D', 'H', 'S', 'O', 'U', 'N', 'D', '2'};
// Sounds longer than this are not kept (ten minutes, the synthesiser's own limit, at 48 kHz).
constexpr std::uint64_t kMaxSamples = 600ull * 48000;
// store() refuses longer texts, which also keeps the length within the header's 32-bit field.
constexpr std::uint32_t kMaxRecipeBytes = 1u << 20;
// A temporary file this old belongs to a writer that died.
constexpr auto kStaleTemporary = std::chrono::hours(1);

// Written and read as raw memory, so field order, widths and the machine's byte order are the file
// format. The two 32-bit fields sit together so that the 64-bit ones stay aligned without padding.
struct Header {
    char magic[8];
    std::uint64_t recipe;
    std::uint64_t synthesiser;
    std::uint32_t rate;
    std::uint32_t recipe_bytes;
    std::uint64_t count;
    /// Of the recipe's text and the samples.
    std::uint64_t checksum;
};

// FNV-1a. Passing an earlier result as `h` continues that hash over more data, which checksum()
// relies on.
std::uint64_t fnv1a(const void* data, std::size_t size, std::uint64_t h = 0xcbf29ce484222325ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

std::uint64_t fnv1a(const std::string& s) { return fnv1a(s.data(), s.size()); }

/// A checksum of the recipe's text and the samples, eight bytes at a step (the menu's music is
/// read at every launch).
std::uint64_t checksum(const std::string& recipe, const std::vector<std::int16_t>& samples) {
    // Starting from the text's hash makes one number cover both the recipe and the samples.
    std::uint64_t h = fnv1a(recipe);
    const auto* p = reinterpret_cast<const unsigned char*>(samples.data());
    const std::size_t bytes = samples.size() * sizeof(std::int16_t), words = bytes / 8;
    for (std::size_t i = 0; i < words; ++i) {
        std::uint64_t w;
        // Copied rather than read through a cast pointer, because the samples are only guaranteed
        // 16-bit alignment.
        std::memcpy(&w, p + i * 8, 8);
        h = (h ^ w) * 0x100000001b3ull;
        // Multiplication carries a change only towards higher bits; this brings the high bits back
        // down so they affect the next step.
        h ^= h >> 29;
    }
    // The bytes that do not fill a word: five samples are 10 bytes, one word and 2 bytes here.
    return fnv1a(p + words * 8, bytes - words * 8, h);
}

/// The GNU build id of the executable (a hash of its contents, when the linker wrote one).
std::uint64_t build_id() {
    std::uint64_t id = 0;
    // A non-zero return from the callback ends the walk over the loaded objects.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            // The first object listed is the executable.
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_NOTE) continue;
                // Program headers hold addresses relative to where the object was loaded, hence
                // the added base.
                const auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
                const unsigned char* end = p + ph.p_memsz;
                while (p + sizeof(ElfW(Nhdr)) <= end) {
                    ElfW(Nhdr) n;
                    std::memcpy(&n, p, sizeof n);
                    const unsigned char* name = p + sizeof n;
                    // Name and descriptor are each padded to four bytes: a 5-byte name takes 8, a
                    // 4-byte one stays 4.
                    const unsigned char* desc = name + ((n.n_namesz + 3) & ~3u);
                    // The sizes come from the note itself, so they are checked before the
                    // descriptor is read.
                    if (desc + n.n_descsz > end) break;
                    if (n.n_type == NT_GNU_BUILD_ID && n.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                        *static_cast<std::uint64_t*>(out) = fnv1a(desc, n.n_descsz);
                        return 1;
                    }
                    p = desc + ((n.n_descsz + 3) & ~3u);
                }
            }
            // Stops after the executable even when it has no build id; otherwise a shared
            // library's id would be taken for the game's.
            return 1;
        },
        &id);
    return id;
}

}  // namespace

std::uint64_t SoundCache::this_build() {
    // Worked out on the first call and kept for the life of the process.
    static const std::uint64_t id = [] {
        if (std::uint64_t b = build_id()) return b;
        // Without a build id, the executable's size and modification time: a rebuilt
        // synthesiser never plays what an older one rendered.
        struct stat st{};
        if (stat("/proc/self/exe", &st) != 0) return std::uint64_t{0};
        // The separators keep different size and time pairs from running together into the same
        // digits.
        return fnv1a(std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
                     std::to_string(st.st_mtim.tv_nsec));
    }();
    return id;
}

fs::path SoundCache::default_folder() {
    // A variable that is set but empty counts as unset.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return fs::path(xdg) / "dreadhouse" / "sounds";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".cache" / "dreadhouse" / "sounds";
    return {};
}

fs::path SoundCache::file_for(const nlohmann::json& recipe) const {
    // Two 16-digit numbers, the dash and the extension need 37 characters and a terminator.
    char name[48];
    std::snprintf(name, sizeof name, "%016llx-%016llx.pcm", static_cast<unsigned long long>(fnv1a(recipe.dump())),
                  static_cast<unsigned long long>(synthesiser_));
    return folder_ / name;
}

std::optional<CachedSound> SoundCache::find(const nlohmann::json& recipe) const {
    if (folder_.empty()) return std::nullopt;
    const std::string text = recipe.dump();
    const fs::path file = file_for(recipe);
    std::ifstream in(file, std::ios::binary);
    Header h{};
    if (!in.read(reinterpret_cast<char*>(&h), sizeof h)) return std::nullopt;
    // Checked before anything is allocated, so a damaged count or text length cannot ask for a
    // huge buffer.
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.recipe != fnv1a(text) || h.synthesiser != synthesiser_ ||
        h.rate == 0 || h.count > kMaxSamples || h.recipe_bytes != text.size())
        return std::nullopt;
    std::string stored(h.recipe_bytes, '\0');
    // The full text is compared because two recipes could share a hash.
    if (!in.read(stored.data(), static_cast<std::streamsize>(stored.size())) || stored != text) return std::nullopt;
    CachedSound out;
    out.rate = static_cast<int>(h.rate);
    out.samples.resize(h.count);
    const auto bytes = static_cast<std::streamsize>(h.count * sizeof(std::int16_t));
    if (!in.read(reinterpret_cast<char*>(out.samples.data()), bytes) || in.peek() != std::char_traits<char>::eof())
        return std::nullopt;  // short or overlong: not one this game wrote whole
    if (checksum(text, out.samples) != h.checksum) return std::nullopt;  // damaged on disk
    std::error_code ec;
    fs::last_write_time(file, fs::file_time_type::clock::now(), ec);  // used: the last to go
    return out;
}

void SoundCache::store(const nlohmann::json& recipe, const CachedSound& sound) const {
    if (folder_.empty() || sound.samples.size() > kMaxSamples || sound.rate <= 0) return;
    const std::string text = recipe.dump();
    if (text.size() > kMaxRecipeBytes) return;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    const fs::path file = file_for(recipe);
    fs::path tmp = file;
    // The process id keeps two running games from writing the same temporary file.
    tmp += ".tmp." + std::to_string(getpid());
    Header h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.recipe = fnv1a(text);
    h.synthesiser = synthesiser_;
    h.rate = static_cast<std::uint32_t>(sound.rate);
    h.recipe_bytes = static_cast<std::uint32_t>(text.size());
    h.count = sound.samples.size();
    h.checksum = checksum(text, sound.samples);
    {
        // The block closes the file before it is renamed.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.write(reinterpret_cast<const char*>(sound.samples.data()),
                  static_cast<std::streamsize>(sound.samples.size() * sizeof(std::int16_t)));
        // Stream errors stick, so this one test also catches a failed open or an earlier failed
        // write.
        if (!out.flush()) {
            out.close();
            fs::remove(tmp, ec);
            return;
        }
    }
    fs::rename(tmp, file, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return;
    }
    trim(file);
}

void SoundCache::trim(const fs::path& keep) const {
    struct Entry {
        fs::path path;
        std::uintmax_t size;
        fs::file_time_type used;
    };
    std::vector<Entry> entries;
    const auto now = fs::file_time_type::clock::now();
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        std::error_code e;
        if (!it->is_regular_file(e)) continue;
        const auto used = fs::last_write_time(p, e);
        if (e) continue;
        // Tested before the extension, which for a temporary file is the process id and not .pcm.
        if (name.find(".pcm.tmp.") != std::string::npos) {
            if (now - used > kStaleTemporary) fs::remove(p, e);
            continue;
        }
        if (p.extension() != ".pcm" || p == keep) continue;
        if (now - used > limits_.max_age) {
            fs::remove(p, e);
            continue;
        }
        entries.push_back({p, it->file_size(e), used});
    }
    std::uintmax_t total = 0;
    // The new entry counts towards the total but is not a candidate: if it alone exceeds the
    // limit, the others go and it stays.
    if (std::error_code e; fs::exists(keep, e)) total = fs::file_size(keep, e);
    for (const Entry& e : entries) total += e.size;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
    // With a limit of 256 MiB, a total of 270 and oldest entries of 10 and 8, both go (260, then
    // 252) and the rest stay.
    for (const Entry& e : entries) {
        if (total <= limits_.max_bytes) break;
        std::error_code r;
        if (fs::remove(e.path, r)) total -= e.size;
    }
}

}  // namespace dh
