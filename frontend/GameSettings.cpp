#include "frontend/GameSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/app/runner.h"
#include "platform/scene/captions.h"
#include "platform/scene/world.h"

namespace dh::frontend {

namespace fs = std::filesystem;

GameSettings::GameSettings(fs::path file, Log* log) : store_({}, log) {
    if (!file.empty()) store_.open(std::move(file));
}

fs::path GameSettings::default_path() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "dreadhouse" / "settings.json";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".config" / "dreadhouse" / "settings.json";
}

float GameSettings::get(const Setting& s) const {
    // A value is stored only once set; 0 from the store then means 0. One the store set aside
    // (unreadable in the file) is not there, and the default holds until it is set again.
    if (store_.get_int(std::string(s.key) + ".set") != 1 || !store_.has(s.key)) return s.fallback;
    const float v = store_.get_float(s.key);
    return std::isfinite(v) ? std::clamp(v, s.min, s.max) : s.fallback;
}

void GameSettings::set(const Setting& s, float value) {
    if (!std::isfinite(value)) return;
    value = std::clamp(value, s.min, s.max);
    if (s.step > 0) value = std::clamp(s.min + std::round((value - s.min) / s.step) * s.step, s.min, s.max);
    if (get(s) == value && store_.has(s.key) && store_.get_int(std::string(s.key) + ".set") == 1) return;
    store_.set_float(s.key, value);
    store_.set_int(std::string(s.key) + ".set", 1);
    ++revision_;
}

void GameSettings::nudge(const Setting& s, int by) { set(s, get(s) + static_cast<float>(by) * s.step); }

void GameSettings::end_frame(World& world) {
    // The captions of captioned sounds follow the subtitles setting.
    if (auto* captions = world.subsystem<Captions>()) captions->set_enabled(on(settings::subtitles));
    store_.flush();
}

GameSettings* find_settings(World& world) { return world.subsystem<GameSettings>(); }

void install_settings(World& world, const RunOptions& options) {
    fs::path file = GameSettings::default_path();
    // A run with its own preference file keeps its settings beside it, away from the player's.
    if (!options.prefs.empty()) file = options.prefs.parent_path() / (options.prefs.stem().string() + ".settings.json");
    world.add_subsystem(std::make_unique<GameSettings>(file, &world.log()));
}

}  // namespace dh::frontend
