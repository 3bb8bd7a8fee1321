#pragma once
// How captions look: centred near the bottom of the screen, one line each on a dark band so that
// they read on a bright or a dark frame, the newest at the bottom. Engine notices to the player
// use the same band, just above the middle of the screen.

#include <string>
#include <vector>

#include "platform/render/ui/draw_list.h"
#include "platform/render/ui/screen_rect.h"
#include "platform/scene/captions.h"

namespace dh {

/// Adds the caption lines to `out` (text in reference pixels of 26, scaled to the screen).
void draw_captions(DrawList& out, const ScreenLayout& layout, const std::vector<Captions::Line>& lines);

/// Adds a notice line to `out` in the captions' look, its band ending at the screen's middle.
void draw_notice(DrawList& out, const ScreenLayout& layout, const std::string& text);

}  // namespace dh
