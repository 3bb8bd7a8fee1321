#pragma once
// Every key the game keeps in the preference store, with its type. Behaviours read and write the
// store only through these constants, so a misspelt key does not compile and a key cannot be
// read with the wrong type.

#include <cstdint>
#include <string_view>

#include "platform/base/preferences.h"

namespace dh::core {

/// A stored 32-bit integer.
struct IntKey {
    std::string_view name;
};
/// A stored single-precision float.
struct FloatKey {
    std::string_view name;
};

namespace keys {
/// Volume of the player's breathing sounds: 0.1 to 0.6.
inline constexpr FloatKey breather_sound{"breather_sound"};
/// 1 once the room door has been opened by its trigger.
inline constexpr IntKey door_room{"door_room"};
/// 1 once the spider sequence has run; any non-zero value counts.
inline constexpr IntKey spiders{"spiders"};
/// 1 once the first door has been opened; never reset.
inline constexpr IntKey doorone{"doorone"};
/// 1 once the player has picked up the key.
inline constexpr IntKey llave{"llave"};
/// 1 while an interstitial advertisement is requested.
inline constexpr IntKey papercloud{"papercloud"};
}  // namespace keys

inline std::int32_t get(const Preferences& p, IntKey k) { return p.get_int(k.name); }
inline float get(const Preferences& p, FloatKey k) { return p.get_float(k.name); }
inline void set(Preferences& p, IntKey k, std::int32_t v) { p.set_int(k.name, v); }
inline void set(Preferences& p, FloatKey k, float v) { p.set_float(k.name, v); }
/// An integer key takes no fraction: writing 0.5 to one does not compile rather than storing 0.
void set(Preferences& p, IntKey k, double v) = delete;

}  // namespace dh::core
