// The game's own sounds: every recipe in assets/sounds renders cleanly, and each kind of sound
// has the shape its name promises (where its energy lies, how long it lasts, whether it loops).
// DH_SOUND_DUMP=folder also writes each one there as a WAV file to listen to.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>

#include "platform/audio/audio_clip.h"
#include "platform/audio/synth.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

namespace fs = std::filesystem;

void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> w(std::cos(2 * std::numbers::pi / len), -std::sin(2 * std::numbers::pi / len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> v(1);
            for (std::size_t k = 0; k < len / 2; ++k, v *= w) {
                auto x = a[i + k], y = a[i + k + len / 2] * v;
                a[i + k] = x + y;
                a[i + k + len / 2] = x - y;
            }
        }
    }
}

/// Average power spectrum over 4096-sample Hann windows, one value per bin of rate/4096 Hz.
std::vector<double> spectrum(const std::vector<float>& s) {
    constexpr std::size_t n = 4096;
    std::vector<double> p(n / 2, 0.0);
    std::vector<std::complex<double>> a(n);
    for (std::size_t at = 0; at + n <= s.size() || at == 0; at += n / 2) {
        for (std::size_t i = 0; i < n; ++i) {
            double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n);
            a[i] = at + i < s.size() ? s[at + i] * w : 0.0;
        }
        fft(a);
        for (std::size_t k = 0; k < n / 2; ++k) p[k] += std::norm(a[k]);
        if (at + n >= s.size()) break;
    }
    return p;
}

/// Share of the energy between lo and hi Hz.
double band(const std::vector<double>& p, int rate, double lo, double hi) {
    double in = 0, all = 0;
    for (std::size_t k = 1; k < p.size(); ++k) {
        double f = static_cast<double>(k) * rate / 4096.0;
        all += p[k];
        if (f >= lo && f < hi) in += p[k];
    }
    return all > 0 ? in / all : 0;
}

/// Share of the energy in the first `seconds`.
double early(const std::vector<float>& s, int rate, double seconds) {
    double in = 0, all = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        double e = double(s[i]) * s[i];
        all += e;
        if (static_cast<double>(i) < seconds * rate) in += e;
    }
    return in / all;
}

/// The recipe names under assets/sounds, sorted: one test each, so they render in parallel.
std::vector<std::string> recipe_names() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(source_dir() / "assets/sounds"))
        if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

nlohmann::json recipe(const std::string& name) {
    return nlohmann::json::parse(std::ifstream(source_dir() / "assets/sounds" / (name + ".json")));
}

/// The recipe renders at a sane length and level, without offset, and loops without a seam.
void expect_renders_clean(const std::string& name, const SynthResult& r) {
    double seconds = static_cast<double>(r.samples.size()) / r.rate;
    EXPECT_GE(seconds, 0.05);
    EXPECT_LE(seconds, 60.0);
    double peak = 0, sum = 0;
    for (float v : r.samples) {
        peak = std::max(peak, double(std::abs(v)));
        sum += v;
    }
    EXPECT_GT(peak, 0.2);
    EXPECT_LE(peak, 1.0);
    EXPECT_LT(std::abs(sum / static_cast<double>(r.samples.size())), 0.01) << "no offset from zero";
    if (r.loops) {
        double step = 0;
        for (std::size_t i = 1; i < r.samples.size(); ++i)
            step = std::max(step, double(std::abs(r.samples[i] - r.samples[i - 1])));
        EXPECT_LE(std::abs(r.samples.back() - r.samples.front()), step) << "loops without a jump";
    }
    if (const char* dump = std::getenv("DH_SOUND_DUMP")) {
        auto clip = synthesize_clip(recipe(name), name);
        write_wav_file(fs::path(dump) / (name + ".wav"), clip->samples(), 1, clip->sample_rate());
    }
}

TEST(GameSounds, RenderingIsTheSameEveryTime) {
    std::ifstream in(source_dir() / "assets/sounds/baby_crying.json");
    auto recipe = nlohmann::json::parse(in);
    EXPECT_EQ(synthesize(recipe, "a").samples, synthesize(recipe, "b").samples);
}

/// The sound has the shape its name promises.
void expect_sounds_like_its_name(const std::string& name, const SynthResult& r) {
    struct Case {
        std::string prefix;  // every recipe whose name starts with this
        double min_s, max_s;
        double lo, hi, share;   // at least `share` of the energy between lo and hi Hz
        double early_s = 0;     // ...and, when set, 80% of it in the first early_s seconds
        bool loops = false;
    };
    const Case cases[] = {
        {"footstep_wood_", 0.3, 0.5, 40, 1500, 0.8, 0.2},
        {"footstep_dirt_", 0.3, 0.5, 40, 8000, 0.9, 0.25},
        {"ghoul_step_", 1.0, 2.0, 20, 1500, 0.8, 0.8},
        {"breath_", 1.2, 3.0, 300, 4000, 0.75},
        {"heartbeat", 0.4, 1.0, 20, 200, 0.85, 0, true},
        {"musicbox", 20, 60, 400, 3200, 0.75},
        {"static", 2, 10, 1000, 20000, 0.6, 0, true},
        {"door_creak", 1.5, 3, 300, 4000, 0.8},
        {"door_slam", 1, 3, 20, 1000, 0.6, 0.5},
        {"scream", 1, 3, 700, 5000, 0.8},
        {"shock_hit", 2, 5, 20, 300, 0.4, 1.5},
        {"siren_distant", 8, 20, 600, 1300, 0.7},
        {"baby_crying", 3, 10, 350, 4000, 0.8, 0, true},
        {"click", 0.03, 0.2, 1000, 10000, 0.6},
        {"flashlight_", 0.05, 0.2, 1000, 10000, 0.5},
        {"light_switch", 0.05, 0.2, 400, 10000, 0.7},
        {"music_", 20, 60, 20, 2000, 0.9, 0, true},
        {"stinger", 1, 3, 800, 6000, 0.6},
        {"bell_toll", 4, 10, 80, 1200, 0.8},
        {"wind", 8, 30, 20, 1500, 0.8, 0, true},
        {"whispers", 2, 8, 250, 8000, 0.85},
        {"enemy_sighted", 1, 2.5, 400, 8000, 0.8, 0.8},
        {"teleporter_drone", 4, 15, 20, 700, 0.85, 0, true},
        {"scare_growl", 1, 3, 40, 3000, 0.85, 1.2},
        {"scare_shriek", 1, 3, 500, 6000, 0.75},
        {"key_pickup", 1.5, 3, 20, 6000, 0.8, 0.8},
        {"spiders_scuttle", 4, 8, 800, 10000, 0.7},
    };
    for (const Case& c : cases) {
        if (!name.starts_with(c.prefix)) continue;
        double seconds = static_cast<double>(r.samples.size()) / r.rate;
        EXPECT_GE(seconds, c.min_s);
        EXPECT_LE(seconds, c.max_s);
        EXPECT_GE(band(spectrum(r.samples), r.rate, c.lo, c.hi), c.share);
        if (c.early_s > 0) {
            EXPECT_GE(early(r.samples, r.rate, c.early_s), 0.8);
        }
        EXPECT_EQ(r.loops, c.loops);
        return;
    }
    ADD_FAILURE() << name << ": every sound has its expectations here";
}

class GameSound : public ::testing::TestWithParam<std::string> {};

TEST_P(GameSound, RendersCleanAndSoundsLikeItsName) {
    const std::string name = GetParam();
    SynthResult r = synthesize(recipe(name), "assets/sounds/" + name + ".json");
    expect_renders_clean(name, r);
    expect_sounds_like_its_name(name, r);
}

INSTANTIATE_TEST_SUITE_P(Recipes, GameSound, ::testing::ValuesIn(recipe_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(GameSounds, TheGameShipsItsSounds) { EXPECT_GE(recipe_names().size(), 30u); }

}  // namespace
}  // namespace dh::test
