#pragma once
// The crosshair's reach cue: a small dot at the centre of the screen that brightens while the
// player's reach detection has a door in reach (Detection::InReach). Hidden while the phone-VR
// viewer draws, where the stereo view has no single centre, while paused (over the pause
// prompt) and once the game is over (it would sit in the middle of the game-over words).

#include "interaction/Detection.h"
#include "platform/render/ui/image.h"
#include "platform/scene/behaviour.h"

namespace dh::interaction {

class ReachCue : public Behaviour {
public:
    /// The reach detection whose InReach the dot shows.
    Ref<Detection> detection;
    /// The dot drawn at the centre of the screen.
    Ref<ScreenImage> dot;
    /// Colour and size (reference pixels) with nothing in reach.
    Color idle{1, 1, 1, 0.35f};
    float idle_size = 6;
    /// Colour and size while a door is in reach.
    Color lit{1, 0.93f, 0.75f, 1};
    float lit_size = 9;

    void on_late_frame() override;

    static constexpr auto fields = std::tuple{
        field("detection", &ReachCue::detection), field("dot", &ReachCue::dot),
        field("idle", &ReachCue::idle),           field("idle_size", &ReachCue::idle_size),
        field("lit", &ReachCue::lit),             field("lit_size", &ReachCue::lit_size)};
};

}  // namespace dh::interaction
