#include "platform/audio/sound_cache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace dh {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'D', 'H', 'S', 'O', 'U', 'N', 'D', '1'};
// Sounds longer than this are not kept (ten minutes, the synthesiser's own limit, at 48 kHz).
constexpr std::uint64_t kMaxSamples = 600ull * 48000;

struct Header {
    char magic[8];
    std::uint64_t recipe;
    std::uint64_t build;
    std::uint32_t rate;
    std::uint32_t reserved;
    std::uint64_t count;
};

std::uint64_t fnv1a(const std::string& s) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

/// Tells one build of the game from another: the executable's size and modification time, so a
/// rebuilt synthesiser never plays what an older one rendered.
std::uint64_t build_identity() {
    static const std::uint64_t id = [] {
        struct stat st{};
        if (stat("/proc/self/exe", &st) != 0) return std::uint64_t{0};
        return fnv1a(std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
                     std::to_string(st.st_mtim.tv_nsec));
    }();
    return id;
}

}  // namespace

fs::path SoundCache::default_folder() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return fs::path(xdg) / "dreadhouse" / "sounds";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".cache" / "dreadhouse" / "sounds";
    return {};
}

fs::path SoundCache::file_for(std::uint64_t key) const {
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.pcm", static_cast<unsigned long long>(key));
    return folder_ / name;
}

std::optional<CachedSound> SoundCache::find(const nlohmann::json& recipe) const {
    if (folder_.empty()) return std::nullopt;
    const std::uint64_t key = fnv1a(recipe.dump());
    std::ifstream in(file_for(key), std::ios::binary);
    Header h{};
    if (!in.read(reinterpret_cast<char*>(&h), sizeof h)) return std::nullopt;
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.recipe != key || h.build != build_identity() ||
        h.rate == 0 || h.count > kMaxSamples)
        return std::nullopt;
    CachedSound out;
    out.rate = static_cast<int>(h.rate);
    out.samples.resize(h.count);
    const auto bytes = static_cast<std::streamsize>(h.count * sizeof(std::int16_t));
    if (!in.read(reinterpret_cast<char*>(out.samples.data()), bytes) || in.peek() != std::char_traits<char>::eof())
        return std::nullopt;  // short or overlong: not one this game wrote whole
    return out;
}

void SoundCache::store(const nlohmann::json& recipe, const CachedSound& sound) const {
    if (folder_.empty() || sound.samples.size() > kMaxSamples || sound.rate <= 0) return;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    const std::uint64_t key = fnv1a(recipe.dump());
    const fs::path file = file_for(key);
    fs::path tmp = file;
    tmp += ".tmp." + std::to_string(getpid());
    Header h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.recipe = key;
    h.build = build_identity();
    h.rate = static_cast<std::uint32_t>(sound.rate);
    h.count = sound.samples.size();
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        out.write(reinterpret_cast<const char*>(sound.samples.data()),
                  static_cast<std::streamsize>(sound.samples.size() * sizeof(std::int16_t)));
        if (!out.flush()) {
            out.close();
            fs::remove(tmp, ec);
            return;
        }
    }
    fs::rename(tmp, file, ec);
    if (ec) fs::remove(tmp, ec);
}

}  // namespace dh
