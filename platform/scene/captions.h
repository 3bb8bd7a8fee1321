#pragma once
// Captions: the words for sounds ("[a door creaks]") shown at the bottom of the screen while the
// sound plays, for players who cannot hear it. The audio service shows the caption of each
// captioned sound it starts; the screen UI draws the lines showing, stacked, oldest on top.

#include <string>
#include <vector>

#include "platform/scene/subsystem.h"

namespace dh {

class World;

class Captions : public Subsystem {
public:
    /// Shortest time a caption stays up, in seconds.
    static constexpr double kMinSeconds = 1.5;

    struct Line {
        std::string text;
        double until;  // game clock
    };

    /// The world's captions, added on first use (the audio module adds them when it is installed:
    /// a subsystem must not be added while the frame walks the subsystems).
    static Captions& of(World& world);

    /// The subtitles setting: on until the player's choice is stored by a settings panel.
    bool enabled() const { return enabled_; }
    void set_enabled(bool on) { enabled_ = on; }

    /// Shows `text` from `now` for `seconds` (at least kMinSeconds); a line with the same text
    /// that is still up stays in its place and lasts until the later end.
    void show(const std::string& text, double now, double seconds);
    /// The lines up at `now`, oldest first; nothing while subtitles are off.
    std::vector<Line> lines(double now) const;

    void scene_unloading(World&, Scene&) override { lines_.clear(); }

private:
    bool enabled_ = true;
    std::vector<Line> lines_;
};

}  // namespace dh
