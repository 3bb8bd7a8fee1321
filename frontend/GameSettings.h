#pragma once
// The player's settings: volumes, look, view, brightness and the phone-VR view. They are kept in
// their own file under the XDG config folder ($XDG_CONFIG_HOME/dreadhouse/settings.json), beside
// a run's --prefs file when one is given, written the preference store's crash-safe way. A bad
// file is set aside with one warning and the defaults hold. Behaviours reach them with
// game_settings(world); settings_applier applies them to a scene.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/base/preferences.h"
#include "platform/scene/subsystem.h"

namespace dh {
struct RunOptions;
}

namespace dh::frontend {

/// One setting: its key in the file, its range and step, and its default.
struct Setting {
    std::string_view key;
    float min, max, step, fallback;
};

namespace settings {
inline constexpr Setting master_volume{"master_volume", 0, 1, 0.1f, 1};
inline constexpr Setting music_volume{"music_volume", 0, 1, 0.1f, 1};
inline constexpr Setting effects_volume{"effects_volume", 0, 1, 0.1f, 1};
inline constexpr Setting look_sensitivity{"look_sensitivity", 0.2f, 3, 0.1f, 1};
inline constexpr Setting invert_y{"invert_y", 0, 1, 1, 0};
inline constexpr Setting field_of_view{"field_of_view", 50, 90, 5, 60};
inline constexpr Setting head_bob{"head_bob", 0, 1, 1, 1};
inline constexpr Setting brightness{"brightness", 0.5f, 2, 0.1f, 1};
inline constexpr Setting eye_separation{"eye_separation", 0.05f, 0.075f, 0.001f, 0.064f};
inline constexpr Setting lens_strength{"lens_strength", 0, 2, 0.1f, 1};
inline constexpr Setting subtitles{"subtitles", 0, 1, 1, 0};
inline constexpr Setting all[] = {master_volume, music_volume,   effects_volume, look_sensitivity, invert_y,
                                      field_of_view, head_bob,       brightness,     eye_separation,   lens_strength,
                                      subtitles};
}  // namespace settings

class GameSettings : public Subsystem {
public:
    /// Settings kept in `file` (empty: in memory only).
    GameSettings(std::filesystem::path file, Log* log);

    /// $XDG_CONFIG_HOME/dreadhouse/settings.json, else ~/.config/dreadhouse/settings.json.
    static std::filesystem::path default_path();

    /// The value, in its range; the default when unset.
    float get(const Setting& s) const;
    bool on(const Setting& s) const { return get(s) >= 0.5f; }
    /// Sets a value, clamped to its range and rounded to its step.
    void set(const Setting& s, float value);
    /// Moves a value one step up or down (`by` steps).
    void nudge(const Setting& s, int by);
    void toggle(const Setting& s) { set(s, on(s) ? 0.0f : 1.0f); }
    /// Grows with every change, so appliers know when to apply again.
    std::uint64_t revision() const { return revision_; }
    const std::filesystem::path& file() const { return store_.file(); }

    /// Writes pending changes at the end of the frame.
    void end_frame(World& world) override;

private:
    Preferences store_;
    std::uint64_t revision_ = 1;
};

/// The world's settings, or nullptr before install_settings.
GameSettings* find_settings(World& world);
/// Adds the settings to a world: the file beside a given --prefs file, else the user's.
void install_settings(World& world, const RunOptions& options);

}  // namespace dh::frontend
